// The channels tab in the real root application, over a fixed channel list.

#include "app/state/channel_providers.h"
#include "app/state/preference_store.h"
#include "app/state/roots.h"
#include "features/settings/state/settings.h"

#include "../channel_test_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

MergedChannelList fixture() {
  std::vector<Channel> rows;
  for (int i = 0; i < 40; ++i) {
    testdata::RowFields fields{.name = QStringLiteral("Channel %1").arg(i), .groups = i % 2 ? "News" : "Music"};
    rows.push_back(testdata::rowOf(fields, i + 1));
  }
  return mergeChannels(rows, HealthByUrl{});
}

class ChannelsTabGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    const auto channels = AsyncValue<MergedChannelList>::data(fixture());
    scope_ = new ProviderScope(std::vector<Override>{
        prefsProvider.overrideWithValue(PreferenceStore::load(dir_->filePath("preferences.json"))),
        deviceIsTvProvider.overrideWithValue(false),
        sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
        mergedChannelsProvider.overrideWithValue(channels),
        channelsProvider.overrideWithValue(channels),
    });
    ProviderScope::setRoot(scope_);
    (void)scope_->notifier(localeProvider).set(QStringLiteral("en"));
    scope_->flush();
  }

  void SetUp() override {
    view_ = std::make_unique<QQuickView>();
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(1280, 800);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
    view_->show();
    ASSERT_TRUE(waitUntil([this] { return view_->isExposed(); }));
    QObject *shell = item("rootShell")->property("controller").value<QObject *>();
    QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 1));
    ASSERT_TRUE(waitUntil([this] { return cards().size() >= 12; }));
  }

  QQuickItem *item(const char *name) { return view_->rootObject()->findChild<QQuickItem *>(QLatin1String(name)); }
  // The visible cards, in reading order.
  // Delegates of a view are visual children only.
  static void collect(QQuickItem *item, std::vector<QQuickItem *> &out) {
    for (QQuickItem *child : item->childItems()) {
      if (child->objectName() == u"channelCard" && child->isVisible()) out.push_back(child);
      collect(child, out);
    }
  }
  std::vector<QQuickItem *> cards() {
    std::vector<QQuickItem *> out;
    collect(item("channelGrid"), out);
    // Cards of the cache buffer lie outside the view.
    std::erase_if(out, [this](QQuickItem *c) {
      const QPointF p = c->mapToItem(item("channelGrid"), QPointF());
      return p.y() < 0 || p.y() + c->height() > item("channelGrid")->height();
    });
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
      const QPointF pa = a->mapToScene({}), pb = b->mapToScene({});
      return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
  }
  static QQuickItem *focusOf(QQuickItem *card) { return card->property("focusItem").value<QQuickItem *>(); }
  QString focusedName() {
    QQuickItem *focus = view_->activeFocusItem();
    for (QQuickItem *c = focus; c; c = c->parentItem()) {
      if (c->objectName() == u"channelCard") return c->property("name").toString();
    }
    return {};
  }
  void key(Qt::Key k) { QTest::keyClick(view_.get(), k); QCoreApplication::processEvents(); }

  static QTemporaryDir *dir_;
  static ProviderScope *scope_;
  std::unique_ptr<QQuickView> view_;
};

QTemporaryDir *ChannelsTabGui::dir_ = nullptr;
ProviderScope *ChannelsTabGui::scope_ = nullptr;

TEST_F(ChannelsTabGui, ArrowsMoveThroughTheGrid) {
  const int columns = item("channelGrid")->property("columns").toInt();
  ASSERT_GT(columns, 1);
  // Until the grid has laid its cells out for the final width.
  ASSERT_TRUE(waitUntil([&] {
    const auto visible = cards();
    return visible.size() > static_cast<std::size_t>(columns) &&
           visible[columns - 1]->mapToScene({}).y() == visible[0]->mapToScene({}).y() &&
           visible[columns]->mapToScene({}).y() > visible[0]->mapToScene({}).y();
  }));
  focusOf(cards()[0])->forceActiveFocus();
  ASSERT_EQ(focusedName(), "Channel 0");
  key(Qt::Key_Right);
  EXPECT_EQ(focusedName(), "Channel 1");
  key(Qt::Key_Down);
  EXPECT_EQ(focusedName(), QStringLiteral("Channel %1").arg(1 + columns));
  key(Qt::Key_Up);
  EXPECT_EQ(focusedName(), "Channel 1");
}

TEST_F(ChannelsTabGui, EnterOpensThePlayerAndMenuTheActions) {
  focusOf(cards()[2])->forceActiveFocus();
  const QString chosen = focusedName();
  ASSERT_TRUE(chosen.startsWith("Channel "));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([this] { return item("playerScreen") != nullptr; }));
  const QString url = QStringLiteral("http://127.0.0.1/stream/%1").arg(chosen.mid(8).toInt() + 1);
  QQuickItem *page = item("playerScreen");
  const QVariantMap opened = page->property("channels").toList().value(page->property("index").toInt()).toMap();
  EXPECT_EQ(opened.value("name").toString(), chosen);
  EXPECT_EQ(opened.value("url").toString(), url);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return item("playerScreen") == nullptr; }));

  focusOf(cards()[3])->forceActiveFocus();
  key(Qt::Key_Menu);
  QObject *sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = view_->rootObject()->findChild<QObject *>(QStringLiteral("channelActionsSheet"));
    return sheet && sheet->property("opened").toBool();
  }));
  EXPECT_EQ(sheet->property("row").toInt(), 3);
}

}  // namespace
}  // namespace solvane

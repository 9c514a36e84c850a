// The guide tab in the root application, in a real window under Xvfb, by
// keyboard: a catch-up programme opens the file player, which Escape leaves;
// Watch on the sheet plays the sheet's channel in the live player; a
// reminder that comes due while the programme sheet is open shows above the
// sheet with the minutes really left.

#include "domain/channels/player_channels.h"
#include "domain/player/playing_channel.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
#include "domain/settings/preference_keys.h"
#include "domain/settings/settings.h"
#include "features/guide/guide_world.h"
#include "features/player/test_media.h"
#include "support/wait.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Half-hour programmes from three hours before the clock's half hour to
// three hours after it, on one channel with a two-day catch-up.
class GuideWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestMedia::get().serve(media);
    std::vector<EpgProgramsCompanion> programmes;
    const QDateTime half(now.date(), QTime(now.time().hour(), now.time().minute() < 30 ? 0 : 30),
                         Qt::LocalTime);
    for (int k = -6; k < 6; ++k) {
      programmes.push_back(test::GuideWorld::programme(QStringLiteral("one"), half.addSecs(k * 1800), 30,
                                                       QStringLiteral("Show %1").arg(k + 6)));
    }
    // Starts 2 minutes after the clock, beside the others' row.
    programmes.push_back(
        test::GuideWorld::programme(QStringLiteral("two"), now.addSecs(-3600), 62, QStringLiteral("Before")));
    programmes.push_back(
        test::GuideWorld::programme(QStringLiteral("two"), now.addSecs(120), 60, QStringLiteral("Match")));
    world.storeGuide({"one", "two"}, std::move(programmes));
    // A fresh refresh, so the start-up job leaves the stored guide alone.
    (void)world.prefs->setInt(QString::fromLatin1(prefkeys::kEpgLastRefresh), now.toMSecsSinceEpoch());
    world.channels = {channel("a", "one"), channel("b", "two")};
    world.extra = {
        deviceIsTvProvider.overrideWithValue(false),
        sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
        // The real notices on screen, at the test's clock.
        reminderServiceProvider.overrideWith([this](Ref &ref) {
          ProviderScope &scope = ref.scope();
          return std::make_shared<ReminderService>(
              world.db,
              [&scope](const ReminderNotice &n) { scope.notifier(reminderNoticesProvider).show(n); },
              [&scope](const Reminder &r, int minutesLeft) {
                return reminderNoticeTexts(*scope.read(localizationsProvider), r.title, r.channelName,
                                           minutesLeft);
              },
              [this] { return world.now; });
        }),
    };
    ProviderScope &scope = world.scope();
    ProviderScope::setRoot(&scope);
    (void)scope.notifier(localeProvider).set(QStringLiteral("en"));
    scope.flush();

    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.isExposed(); }));
    QObject *shell = item("rootShell")->property("controller").value<QObject *>();
    QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 2));
    ASSERT_TRUE(test::waitUntil([&] {
      grid = item("guideGrid");
      surface = grid ? grid->findChild<QQuickItem *>(QStringLiteral("guideGridSurface")) : nullptr;
      return surface && grid->isVisible() && grid->width() > 0;
    }));
    // Once the grid has scrolled to now.
    QQuickItem *body = grid->findChild<QQuickItem *>(QStringLiteral("guideBody"));
    ASSERT_TRUE(test::waitUntil([&] { return body->property("contentX").toDouble() > 0; }));
    surface->forceActiveFocus();
    ASSERT_TRUE(test::waitUntil([&] { return surface->hasActiveFocus() && cursor().second >= 0; }));
  }
  std::pair<int, int> cursor() const {
    return {grid->property("cursorRow").toInt(), grid->property("cursorIndex").toInt()};
  }
  void TearDown() override {
    view.setSource({});
    ProviderScope::setRoot(nullptr);
  }

  MergedChannelPtr channel(const QString &key, const QString &tvgId) {
    auto row = std::make_shared<Channel>();
    row->setName(key);
    row->setUrl(media.url(QStringLiteral("/clip.ts")).toString());
    row->setTvgId(tvgId);
    row->catchupType = QStringLiteral("shift");
    row->catchupDays = 2;
    auto m = std::make_shared<MergedChannel>();
    m->key = key;
    m->name = key == QLatin1String("a") ? QStringLiteral("Kan 11") : QStringLiteral("Sport 5");
    m->links.push_back(StreamLink{row, nullptr});
    return m;
  }

  QQuickItem *item(const char *name) const {
    return view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
  }
  QObject *popup(const char *name) const {
    return view.rootObject()->findChild<QObject *>(QLatin1String(name));
  }
  bool opened(const char *name) const { return popup(name) && popup(name)->property("opened").toBool(); }
  bool focused(QQuickItem *i) const { return i && i->hasActiveFocus(); }
  bool focusInside(const char *name) const {
    QQuickItem *f = view.activeFocusItem();
    QQuickItem *page = item(name);
    return f && page && (f == page || page->isAncestorOf(f));
  }
  void key(Qt::Key k) { QTest::keyClick(&view, k); }
  void openSheet() {
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return opened("programSheet"); }));
    ASSERT_TRUE(test::waitUntil([&] { return focused(item("programWatch")); }));
  }

  // Catch-up plays a real clip.
  test::HttpServer media;
  QDateTime now = QDateTime::currentDateTime();
  test::GuideWorld world{now, 2};
  QQuickView view;
  QQuickItem *grid = nullptr;
  QQuickItem *surface = nullptr;
};

TEST_F(GuideWindow, CatchUpOpensTheFilePlayerWhichEscapeLeaves) {
  // The programme before the one running now; its sheet offers catch-up.
  const auto running = cursor();
  ASSERT_EQ(running, (std::pair{0, 6}));
  key(Qt::Key_Left);
  ASSERT_EQ(cursor(), (std::pair{0, 5}));
  openSheet();
  key(Qt::Key_Up);
  ASSERT_TRUE(test::waitUntil([&] { return focused(item("programCatchup")); }));
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return item("filePlayerScreen") != nullptr; }));
  // The keys stay with the player after the sheet's closing, so Escape
  // leaves it and the focus is back in the guide.
  ASSERT_TRUE(test::waitUntil([&] { return !opened("programSheet") && focusInside("filePlayerScreen"); }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return item("filePlayerScreen") == nullptr; }));
  ASSERT_TRUE(test::waitUntil([&] { return focusInside("guideScreen"); }))
      << (view.activeFocusItem() ? view.activeFocusItem()->metaObject()->className() : "none") << " "
      << (view.activeFocusItem() ? view.activeFocusItem()->objectName().toStdString() : "");
  EXPECT_NE(view.activeFocusItem(), nullptr);
}

TEST_F(GuideWindow, WatchOnTheSheetPlaysItsChannelAfterTheSheetIsGone) {
  key(Qt::Key_Down);
  openSheet();
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return item("playerScreen") != nullptr; }));
  // The sheet and its controller are destroyed once closed; the list they
  // handed over stays the player's.
  ASSERT_TRUE(test::waitUntil([&] { return popup("programSheet") == nullptr; }));
  QObject *player = item("playerScreen")->property("controller").value<QObject *>();
  const auto channels = player->property("channels").value<PlayerChannels>();
  ASSERT_EQ(channels.count(), 1);
  EXPECT_EQ(channels.at(0)->key, "b");
  QObject *channel = player->property("channel").value<QObject *>();
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(
      test::waitUntil([&] { return channel->property("info").value<PlayingChannel>().name == "Sport 5"; }));
}

// Back from the player, the grid has the focus with the cursor in the row of
// the channel that played last: on its channel cell after the player
// switched there, or on the programme whose sheet's Watch opened it.
TEST_F(GuideWindow, BackFromThePlayerPutsTheCursorInTheRowOfTheChannel) {
  for (int i = 0; i < 10 && cursor().second >= 0; ++i) key(Qt::Key_Left);
  ASSERT_EQ(cursor(), (std::pair{0, -1}));
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return item("playerScreen") != nullptr; }));
  QObject *player = item("playerScreen")->property("controller").value<QObject *>();
  key(Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return player->property("index").toInt() == 1; }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return item("playerScreen") == nullptr; }));
  ASSERT_TRUE(test::waitUntil([&] { return surface->hasActiveFocus(); }));
  EXPECT_EQ(cursor(), (std::pair{1, -1}));

  key(Qt::Key_Right);
  const auto programme = cursor();
  ASSERT_EQ(programme.first, 1);
  ASSERT_GE(programme.second, 0);
  openSheet();
  key(Qt::Key_Return);
  ASSERT_TRUE(
      test::waitUntil([&] { return popup("programSheet") == nullptr && focusInside("playerScreen"); }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return item("playerScreen") == nullptr; }));
  ASSERT_TRUE(test::waitUntil([&] { return surface->hasActiveFocus(); }));
  EXPECT_EQ(cursor(), programme);
}

TEST_F(GuideWindow, CatchUpByTheMouseLeavesTheKeysWithTheFilePlayer) {
  key(Qt::Key_Left);
  openSheet();
  QQuickItem *button = item("programCatchup");
  // Once the sheet has risen.
  ASSERT_TRUE(test::waitUntil([&] { return popup("programSheet")->property("dragOffset").toDouble() == 0; }));
  QTest::mouseClick(&view, Qt::LeftButton, {},
                    button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
  ASSERT_TRUE(test::waitUntil([&] { return item("filePlayerScreen") != nullptr; }));
  ASSERT_TRUE(test::waitUntil([&] { return !opened("programSheet") && focusInside("filePlayerScreen"); }));
  // Still so once the clip plays.
  QObject *player = item("filePlayerScreen")->property("controller").value<QObject *>();
  ASSERT_TRUE(
      test::waitUntil([&] { return player->property("duration").toDouble() > 0; }, std::chrono::seconds(30)));
  EXPECT_TRUE(focusInside("filePlayerScreen"));
  key(Qt::Key_Back);
  ASSERT_TRUE(test::waitUntil([&] { return item("filePlayerScreen") == nullptr; }));
  ASSERT_TRUE(test::waitUntil([&] { return focusInside("guideScreen"); }));
}

TEST_F(GuideWindow, AReminderDueWithTheSheetOpenShowsAboveItWithTheMinutesLeft) {
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_EQ(cursor(), (std::pair{1, 1}));
  openSheet();
  QObject *sheet = popup("programSheet");
  ASSERT_NE(sheet->property("index").toInt(), -1);
  key(Qt::Key_Right);
  ASSERT_TRUE(test::waitUntil([&] { return focused(item("programReminder")); }));
  key(Qt::Key_Return);
  ASSERT_TRUE(
      test::waitUntil([&] { return item("programReminder")->property("text") == "Cancel reminder"; }));

  // Due 5 s after it was set, 1 min 55 s before the start: the sheet is
  // still open.
  world.now = now.addSecs(5);
  ASSERT_TRUE(test::waitUntil([&] { return opened("reminderNotice"); }, std::chrono::seconds(15)));
  EXPECT_TRUE(opened("programSheet"));
  EXPECT_EQ(item("reminderNoticeTitle")->property("text").toString(),
            QStringLiteral("\u200E\"Match\" starts in 2 minutes"));
  // Above the sheet and its shade: the notice's Watch button is what a
  // click there hits, and it has the keys.
  QQuickItem *watch = item("reminderNoticeWatch");
  ASSERT_TRUE(test::waitUntil([&] { return focused(watch); }));
  const QPointF centre = watch->mapToScene(QPointF(watch->width() / 2, watch->height() / 2));
  QQuickItem *overlay = watch->parentItem();
  while (overlay && !overlay->inherits("QQuickOverlay")) overlay = overlay->parentItem();
  ASSERT_NE(overlay, nullptr);
  QQuickItem *top = nullptr;
  for (QQuickItem *child : overlay->childItems()) {
    if (child->isVisible() && child->contains(child->mapFromScene(centre)) &&
        (!top || child->z() >= top->z()))
      top = child;
  }
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->isAncestorOf(watch));

  // Escape closes the notice, the sheet keeps the keys; the notice is gone.
  key(Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return !opened("reminderNotice"); }));
  EXPECT_TRUE(opened("programSheet"));
  ASSERT_TRUE(test::waitUntil([&] { return focused(item("programReminder")); }));
  EXPECT_FALSE(world.scope().read(reminderNoticesProvider)->has_value());
}

TEST_F(GuideWindow, WatchOnTheNoticeOpensTheChannelAndClosesTheSheet) {
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_EQ(cursor(), (std::pair{1, 1}));
  openSheet();
  key(Qt::Key_Right);
  ASSERT_TRUE(test::waitUntil([&] { return focused(item("programReminder")); }));
  key(Qt::Key_Return);
  ASSERT_TRUE(
      test::waitUntil([&] { return item("programReminder")->property("text") == "Cancel reminder"; }));
  world.now = now.addSecs(5);
  ASSERT_TRUE(
      test::waitUntil([&] { return focused(item("reminderNoticeWatch")); }, std::chrono::seconds(15)));
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return item("playerScreen") != nullptr; }));
  ASSERT_TRUE(test::waitUntil([&] { return !opened("programSheet") && !opened("reminderNotice"); }));
  ASSERT_TRUE(test::waitUntil([&] { return focusInside("playerScreen"); }));
}

}  // namespace
}  // namespace solvane

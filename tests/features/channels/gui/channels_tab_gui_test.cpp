// The channels tab in the real root application, over a fixed channel list.

#include "components/page_stack.h"
#include "domain/channels/player_channels.h"
#include "domain/graph/channel_providers.h"
#include "domain/health/scan_controller.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "features/channels/channels_screen_controller.h"

#include "domain/channels/channel_test_data.h"
#include "support/wait.h"

#include <QAccessible>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::waitUntil;

MergedChannelList fixture() {
  std::vector<Channel> rows;
  for (int i = 0; i < 40; ++i) {
    testdata::RowFields fields{.name = QStringLiteral("Channel %1").arg(i),
                               .groups = i % 2 ? "News" : "Music"};
    rows.push_back(testdata::rowOf(fields, i + 1));
  }
  return mergeChannels(rows, HealthByUrl{});
}

// A channel check shown by hand: its progress, or none.
class ShownScan : public ScanController {
 public:
  void show(std::optional<ScanProgress> progress) { setState(ScanState{progress, std::nullopt}); }

 protected:
  ScanState build() override { return {}; }
};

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
        scanControllerProvider.overrideWith([] { return std::make_unique<ShownScan>(); }),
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

  QQuickItem *item(const char *name) {
    return view_->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
  }
  // The visible cards, in reading order.
  // Delegates of a view are visual children only.
  static void collect(QQuickItem *item, std::vector<QQuickItem *> &out) {
    for (QQuickItem *child : item->childItems()) {
      // A delegate still being built for the cache buffer has no focus item yet.
      if (child->objectName() == u"channelCard" && child->isVisible() &&
          child->property("focusItem").value<QQuickItem *>() != nullptr)
        out.push_back(child);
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
  // The card of a model row, wherever the grid has scrolled it.
  QQuickItem *cardAtRow(int row) {
    std::vector<QQuickItem *> all;
    collect(item("channelGrid"), all);
    for (QQuickItem *c : all) {
      if (c->parentItem() && c->parentItem()->property("index").toInt() == row) return c;
    }
    return nullptr;
  }
  ChannelsScreenController *tabController() {
    return item("channelsScreen")->property("controller").value<ChannelsScreenController *>();
  }
  static QQuickItem *focusOf(QQuickItem *card) { return card->property("focusItem").value<QQuickItem *>(); }
  QString focusedName() {
    QQuickItem *focus = view_->activeFocusItem();
    for (QQuickItem *c = focus; c; c = c->parentItem()) {
      if (c->objectName() == u"channelCard") return c->property("name").toString();
    }
    return {};
  }
  void key(Qt::Key k) {
    QTest::keyClick(view_.get(), k);
    QCoreApplication::processEvents();
  }

  static QTemporaryDir *dir_;
  static ProviderScope *scope_;
  std::unique_ptr<QQuickView> view_;
};

QTemporaryDir *ChannelsTabGui::dir_ = nullptr;
ProviderScope *ChannelsTabGui::scope_ = nullptr;

// The check's strip comes and goes over the foot of the page: the cards
// stay where they are.
TEST_F(ChannelsTabGui, TheChannelCheckStripMovesNoCard) {
  auto &scan = static_cast<ShownScan &>(scope_->notifier(scanControllerProvider));
  QQuickItem *first = cards().front();
  const QPointF before = first->mapToScene({});
  QQuickItem *strip = item("scanStrip");
  ASSERT_NE(strip, nullptr);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    scan.show(on ? std::optional<ScanProgress>(ScanProgress{.total = 10, .checked = 3}) : std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() == on; }));
    QSignalSpy frame(view_.get(), &QQuickWindow::frameSwapped);
    ASSERT_TRUE(waitUntil([&] { return frame.count() > 0; }));
    EXPECT_EQ(first->mapToScene({}), before);
  }
}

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
  // The page and its player hold the very list the tab made, not a copy.
  const PlayerChannels handed = page->property("channels").value<PlayerChannels>();
  EXPECT_TRUE(handed == tabController()->playerChannels());
  auto *player = page->property("controller").value<QObject *>();
  EXPECT_TRUE(player->property("channels").value<PlayerChannels>() == handed);
  const MergedChannelPtr opened = handed.at(page->property("index").toInt());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->name, chosen);
  EXPECT_EQ(opened->links.front().channel->url().toString(), url);
  // The shell's player page brings the captions: the overlay and the sheet
  // share one state.
  auto *overlay = page->findChild<QQuickItem *>(QStringLiteral("captionOverlay"));
  ASSERT_NE(overlay, nullptr);
  auto *captions = page->property("captions").value<QObject *>();
  ASSERT_NE(captions, nullptr);
  EXPECT_EQ(overlay->property("captions").value<QObject *>(), captions);
  QMetaObject::invokeMethod(page, "openCaptionSheet");
  QObject *captionSheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    captionSheet = page->findChild<QObject *>(QStringLiteral("captionSheet"));
    return captionSheet && captionSheet->property("opened").toBool();
  }));
  EXPECT_EQ(captionSheet->property("captions").value<QObject *>(), captions);
  QMetaObject::invokeMethod(captionSheet, "close");
  ASSERT_TRUE(
      waitUntil([&] { return page->findChild<QObject *>(QStringLiteral("captionSheet")) == nullptr; }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return item("playerScreen") == nullptr; }));

  QQuickItem *fourth = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (fourth = cardAtRow(3)) != nullptr; }));
  focusOf(fourth)->forceActiveFocus();
  key(Qt::Key_Menu);
  QObject *sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = view_->rootObject()->findChild<QObject *>(QStringLiteral("channelActionsSheet"));
    return sheet && sheet->property("opened").toBool();
  }));
  EXPECT_EQ(sheet->property("row").toInt(), 3);
}

// What the actions sheet opens the shell makes: the dialogs over the tab,
// the page over the shell.
TEST_F(ChannelsTabGui, TheActionsSheetOpensTheSharedDialogsAndPages) {
  const struct {
    const char *action;
    const char *shown;
    bool dialog;
  } cases[] = {
      {"cast", "castSheet", true},
      {"guide", "guideMatchDialog", true},
      {"multiview", "multiviewScreen", false},
  };
  auto *pages = view_->engine()->singletonInstance<PageStack *>(qmlTypeId("Solvane", 1, 0, "PageStack"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.action);
    focusOf(cards()[1])->forceActiveFocus();
    key(Qt::Key_Menu);
    QObject *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      sheet = view_->rootObject()->findChild<QObject *>(QStringLiteral("channelActionsSheet"));
      return sheet && sheet->property("opened").toBool();
    }));
    QMetaObject::invokeMethod(sheet, "run", Q_ARG(QVariant, QString::fromLatin1(c.action)));
    QObject *shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      shown = view_->rootObject()->findChild<QObject *>(QLatin1String(c.shown));
      return shown && (!c.dialog || shown->property("opened").toBool());
    }));
    if (c.dialog) {
      EXPECT_EQ(shown->parent(), item("channelsScreen"));
      EXPECT_TRUE(shown->property("channel").isValid());
      QMetaObject::invokeMethod(shown, "close");
    } else {
      pages->pop();
    }
    ASSERT_TRUE(waitUntil(
        [&] { return view_->rootObject()->findChild<QObject *>(QLatin1String(c.shown)) == nullptr; }));
  }
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

// Keyboard and remote on the channels tab: the grid keeps its place and
// frames, the group list is reached and chosen, sheets and pushed pages give
// the focus back, and the focused card speaks its name.
class ChannelsTabKeys : public ChannelsTabGui {
 protected:
  QQuickItem *grid() { return item("channelGrid"); }
  QQuickItem *focused() { return view_->activeFocusItem(); }
  // The card frame that holds the focus, or null.
  QQuickItem *focusedCard() {
    for (QQuickItem *c = focused(); c; c = c->parentItem()) {
      if (c->objectName() == u"channelCard") return c;
    }
    return nullptr;
  }
  QQuickItem *focusedAncestor(const char *name) {
    for (QQuickItem *c = focused(); c; c = c->parentItem()) {
      if (c->objectName() == QLatin1String(name)) return c;
    }
    return nullptr;
  }
  // Focuses the visible card at `index` in reading order.
  void focusCard(std::size_t index) {
    const auto visible = cards();
    ASSERT_GT(visible.size(), index);
    QQuickItem *surface = focusOf(visible[index]);
    ASSERT_NE(surface, nullptr);
    surface->forceActiveFocus();
  }
  void waitForLayout() {
    ASSERT_TRUE(waitUntil([&] {
      const auto visible = cards();
      return visible.size() > 2 && visible[1]->mapToScene({}).y() == visible[0]->mapToScene({}).y();
    }));
  }
};

TEST_F(ChannelsTabKeys, MovesKeepTheGridInPlaceAndFramesInSight) {
  waitForLayout();
  const double startX = grid()->property("contentX").toDouble();
  const double startY = grid()->property("contentY").toDouble();
  EXPECT_EQ(startX, -grid()->property("leftMargin").toDouble());
  focusCard(0);
  for (const Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Left})
    key(k);
  EXPECT_EQ(focusedName(), "Channel 0");
  EXPECT_EQ(grid()->property("contentX").toDouble(), startX) << "no sideways shift";
  EXPECT_EQ(grid()->property("contentY").toDouble(), startY);

  // Down past the visible rows and back: the first row's grown frame stays
  // inside the grid.
  for (int i = 0; i < 6; ++i) key(Qt::Key_Down);
  EXPECT_GT(grid()->property("contentY").toDouble(), startY);
  for (int i = 0; i < 6; ++i) key(Qt::Key_Up);
  ASSERT_EQ(focusedName(), "Channel 0");
  QQuickItem *card = focusedCard();
  const double grown = card->height() * 0.035;
  EXPECT_GE(card->mapToItem(grid(), QPointF()).y(), grown) << "top of the focus frame clipped";
  EXPECT_EQ(grid()->property("contentX").toDouble(), startX);
}

TEST_F(ChannelsTabKeys, ASearchShowsTheFirstResults) {
  waitForLayout();
  QMetaObject::invokeMethod(grid(), "positionViewAtEnd");
  ASSERT_TRUE(waitUntil([&] { return grid()->property("contentY").toDouble() > 200; }));
  QQuickItem *search = item("searchField");
  search->forceActiveFocus();
  for (const char c : std::string("Channel 3")) QTest::keyClick(view_.get(), c);
  ASSERT_TRUE(waitUntil([&] { return grid()->property("count").toInt() == 13; }))
      << grid()->property("count").toInt() << " " << qPrintable(search->property("text").toString());
  EXPECT_TRUE(waitUntil([&] {
    return grid()->property("contentY").toDouble() == -grid()->property("topMargin").toDouble();
  })) << grid()->property("contentY").toDouble();
  EXPECT_EQ(cards().front()->property("name").toString(), "Channel 3") << "the first result in sight";
  search->setProperty("text", QString());
  QMetaObject::invokeMethod(search, "textEdited");
  ASSERT_TRUE(waitUntil([&] { return grid()->property("count").toInt() == 40; }));
}

TEST_F(ChannelsTabKeys, TheGroupListIsReachedAndChosenByKeys) {
  waitForLayout();
  focusCard(0);
  key(Qt::Key_Left);
  QQuickItem *row = focusedAncestor("groupRow");
  ASSERT_NE(row, nullptr) << "left of the first card lies the group list";
  // Down to a group of its own, then choose it.
  key(Qt::Key_Down);
  row = focusedAncestor("groupRow");
  ASSERT_NE(row, nullptr);
  const QString group = row->property("accessibleName").toString();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return grid()->property("count").toInt() == 20; })) << qPrintable(group);
  // Back to all groups: the first row.
  QQuickItem *all = nullptr;
  std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
    for (QQuickItem *c : i->childItems()) {
      if (c->objectName() == u"groupRow" && c->isVisible() &&
          (all == nullptr || c->mapToScene({}).y() < all->mapToScene({}).y()))
        all = c;
      walk(c);
    }
  };
  walk(item("channelsScreen"));
  ASSERT_NE(all, nullptr);
  focusOf(all)->forceActiveFocus();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return grid()->property("count").toInt() == 40; }));
}

// Choosing a group updates the rows in place: the focus stays on the
// chosen row.
TEST_F(ChannelsTabKeys, ChoosingAGroupKeepsTheFocusOnItsRow) {
  waitForLayout();
  focusCard(0);
  key(Qt::Key_Left);
  key(Qt::Key_Down);
  QQuickItem *row = focusedAncestor("groupRow");
  ASSERT_NE(row, nullptr);
  const QString group = row->property("accessibleName").toString();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return grid()->property("count").toInt() == 20; }));
  QQuickItem *after = focusedAncestor("groupRow");
  ASSERT_NE(after, nullptr) << "focus left the group list";
  EXPECT_EQ(after->property("accessibleName").toString(), group);
  EXPECT_TRUE(after->property("accessibleChecked").toBool());
  // Up to the neighbouring row and choose it: the focus moves on from the
  // chosen row and stays on the new one.
  key(Qt::Key_Up);
  QQuickItem *neighbour = focusedAncestor("groupRow");
  ASSERT_NE(neighbour, nullptr);
  const QString other = neighbour->property("accessibleName").toString();
  ASSERT_NE(other, group);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem *r = focusedAncestor("groupRow");
    return r && r->property("accessibleChecked").toBool();
  }));
  EXPECT_EQ(focusedAncestor("groupRow")->property("accessibleName").toString(), other);
  // All groups again for the tests that follow: the top row.
  for (int i = 0; i < 3; ++i) key(Qt::Key_Up);
  for (int i = 0; i < 3 && focusedAncestor("groupRow") == nullptr; ++i) key(Qt::Key_Down);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return grid()->property("count").toInt() == 40; }));
}

// The narrow layout's chips: the chosen chip keeps the focus.
TEST_F(ChannelsTabKeys, ChoosingAGroupChipKeepsTheFocusOnIt) {
  view_->resize(700, 800);
  QQuickItem *tab = item("channelsScreen");
  ASSERT_TRUE(waitUntil([&] { return !tab->property("wide").toBool(); }));
  QQuickItem *chip = nullptr;
  std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
    for (QQuickItem *c : i->childItems()) {
      if (chip == nullptr && c->objectName() == u"groupChip" && c->isVisible()) chip = c;
      walk(c);
    }
  };
  ASSERT_TRUE(waitUntil([&] {
    chip = nullptr;
    walk(tab);
    return chip != nullptr;
  }));
  QQuickItem *surface = focusOf(chip) ? focusOf(chip) : chip;
  surface->forceActiveFocus();
  key(Qt::Key_Right);
  QQuickItem *next = focusedAncestor("groupChip");
  ASSERT_NE(next, nullptr);
  const QString group = next->property("accessibleName").toString();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return grid()->property("count").toInt() == 20; }));
  QQuickItem *after = focusedAncestor("groupChip");
  ASSERT_NE(after, nullptr) << "focus left the chips";
  EXPECT_EQ(after->property("accessibleName").toString(), group);
  key(Qt::Key_Left);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return grid()->property("count").toInt() == 40; }));
  view_->resize(1280, 800);
  ASSERT_TRUE(waitUntil([&] { return tab->property("wide").toBool(); }));
}

TEST_F(ChannelsTabKeys, TheSelectedSegmentShowsAFrameOfAnotherColour) {
  QQuickItem *selected = nullptr;
  std::vector<QQuickItem *> segments;
  std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
    for (QQuickItem *c : i->childItems()) {
      if (c->isVisible() && c->property("accessibleRole").toInt() == QAccessible::RadioButton &&
          c->property("frameColor").isValid() && c->parentItem()->inherits("QQuickRow"))
        segments.push_back(c);
      walk(c);
    }
  };
  walk(item("channelsScreen"));
  ASSERT_EQ(segments.size(), 3u);
  for (QQuickItem *s : segments) {
    if (s->property("accessibleChecked").toBool()) selected = s;
  }
  ASSERT_NE(selected, nullptr);
  focusOf(selected)->forceActiveFocus();
  QQmlExpression primary(qmlContext(selected), selected, QStringLiteral("Theme.primary"));
  const QColor fill = primary.evaluate().value<QColor>();
  ASSERT_TRUE(fill.isValid());
  EXPECT_NE(selected->property("frameColor").value<QColor>(), fill) << "frame drawn in the fill's colour";
  // Arrows move along the segments and Enter chooses one.
  key(Qt::Key_Right);
  key(Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return !selected->property("accessibleChecked").toBool(); }));
  key(Qt::Key_Left);
  key(Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return selected->property("accessibleChecked").toBool(); }));
}

TEST_F(ChannelsTabKeys, FocusComesBackFromTheActionsSheetAndThePlayer) {
  waitForLayout();
  focusCard(4);
  const QString chosen = focusedName();
  key(Qt::Key_Menu);
  QObject *sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = view_->rootObject()->findChild<QObject *>(QStringLiteral("channelActionsSheet"));
    return sheet && sheet->property("opened").toBool();
  }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return focusedName() == chosen; })) << "focus back on the card";

  // The pushed page's back button is reached by Tab and leaves the page
  // (the first Tab shows the controls on play; the chain goes on from there).
  key(Qt::Key_Return);
  // Once the page has slid over the shell.
  ASSERT_TRUE(
      waitUntil([this] { return item("playerScreen") != nullptr && !item("rootShell")->isVisible(); }));
  QQuickItem *back = nullptr;
  for (int i = 0; i < 24 && back == nullptr; ++i) {
    key(Qt::Key_Tab);
    back = focusedAncestor("backButton");
  }
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isVisible());
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([this] { return item("playerScreen") == nullptr; }));
}

// Back from the player puts the focus on the card of the channel that
// played last, scrolled into view: the opened one (by keys, or clicked while
// the search field held the focus), or the one the player switched to (Page
// Up from the second wraps to the last, far down the grid). Page Up and Down
// switch even when the error view's button holds the focus.
TEST_F(ChannelsTabKeys, BackFromThePlayerFocusesTheCardOfTheChannelThatPlayed) {
  waitForLayout();
  struct Case {
    const char *what;
    bool click;
    std::vector<Qt::Key> inPlayer;
    int playing;  // row of the tab's list
  };
  const int last = tabController()->playerChannels().count() - 1;
  for (const Case &c : {Case{"the opened channel", false, {}, 1}, Case{"clicked", true, {}, 1},
                        Case{"one down", false, {Qt::Key_PageDown}, 2},
                        Case{"wrapped to the last", false, {Qt::Key_PageUp, Qt::Key_PageUp}, last}}) {
    SCOPED_TRACE(c.what);
    grid()->setProperty("contentY", -grid()->property("topMargin").toDouble());
    QQuickItem *second = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (second = cardAtRow(1)) != nullptr; }));
    if (c.click) {
      item("searchField")->forceActiveFocus();
      QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                        second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint());
    } else {
      focusOf(second)->forceActiveFocus();
      key(Qt::Key_Return);
    }
    ASSERT_TRUE(
        waitUntil([this] { return item("playerScreen") != nullptr && !item("rootShell")->isVisible(); }));
    QObject *player = item("playerScreen")->property("controller").value<QObject *>();
    ASSERT_EQ(player->property("index").toInt(), 1);
    for (const Qt::Key k : c.inPlayer) key(k);
    ASSERT_TRUE(waitUntil([&] { return player->property("index").toInt() == c.playing; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return item("playerScreen") == nullptr; }));
    const QString name = tabController()->playerChannels().at(c.playing)->name;
    ASSERT_TRUE(waitUntil([&] { return focusedName() == name; }))
        << "focus on " << focusedName().toStdString() << ", not " << name.toStdString();
    QQuickItem *card = focusedCard();
    EXPECT_EQ(focused(), focusOf(card));
    const QPointF top = card->mapToItem(grid(), QPointF());
    EXPECT_GE(top.y(), 0);
    EXPECT_LE(top.y() + card->height(), grid()->height());
    // The focus frame is drawn: teal on the middle of the grown card's left edge.
    const auto frameColour = [&] {
      const QImage shot = view_->grabWindow();
      const QPointF edge(-card->width() * 0.035 + 1.5, card->height() / 2);
      return shot.pixelColor((card->mapToScene(edge) * shot.devicePixelRatio()).toPoint());
    };
    EXPECT_TRUE(waitUntil([&] { return frameColour() == QColor(0x1F, 0xC7, 0xA8); }))
        << frameColour().name().toStdString();
  }
}

TEST_F(ChannelsTabKeys, TheFocusedCardTellsItsNameAndPressOpensIt) {
  waitForLayout();
  focusCard(1);
  const QString name = focusedName();
  ASSERT_TRUE(name.startsWith("Channel "));
  QAccessibleInterface *card = QAccessible::queryAccessibleInterface(focused());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->text(QAccessible::Name), name);
  EXPECT_EQ(card->role(), QAccessible::Button);
  EXPECT_TRUE(card->state().focused);
  ASSERT_NE(card->actionInterface(), nullptr);
  EXPECT_TRUE(card->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(waitUntil([this] { return item("playerScreen") != nullptr; }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return item("playerScreen") == nullptr; }));
}

TEST_F(ChannelsTabKeys, TheWindowWidthChoosesTheLayoutAndTheBarKeepsItsSize) {
  QQuickItem *tab = item("channelsScreen");
  // The tab is narrower than the window by the rail; the window decides.
  view_->resize(900, 800);
  ASSERT_TRUE(waitUntil([&] { return view_->rootObject()->width() == 900; }));
  EXPECT_LT(tab->width(), 840);
  EXPECT_TRUE(tab->property("wide").toBool());
  // A live resize: the window narrows step by step.
  for (int width = 880; width >= 600; width -= 40) {
    view_->resize(width, 800);
    ASSERT_TRUE(waitUntil([&] { return view_->rootObject()->width() == width; }));
    QCoreApplication::processEvents();
  }
  ASSERT_FALSE(tab->property("wide").toBool());
  std::vector<QQuickItem *> segmentsShown;
  std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
    for (QQuickItem *c : i->childItems()) {
      if (c->isVisible() && c->property("accessibleRole").toInt() == QAccessible::RadioButton &&
          c->parentItem()->inherits("QQuickRow"))
        segmentsShown.push_back(c);
      walk(c);
    }
  };
  ASSERT_TRUE(waitUntil([&] {
    segmentsShown.clear();
    walk(tab);
    return segmentsShown.size() == 3;
  }));
  for (QQuickItem *s : segmentsShown) {
    const QRectF r = s->mapRectToScene(QRectF(0, 0, s->width(), s->height()));
    EXPECT_GE(r.height(), 32) << "grouping bar squashed";
    EXPECT_GE(r.width(), 60);
  }
  view_->resize(1280, 800);
  ASSERT_TRUE(waitUntil([&] { return tab->property("wide").toBool(); }));
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

// Up and down leave the search field by the layout: to the top bar's
// action above and the grouping bar below; a disabled field is dimmed.
TEST_F(ChannelsTabGui, ArrowsLeaveTheSearchFieldByTheLayout) {
  QQuickItem *search = item("searchField");
  QQuickItem *check = item("channelCheckButton");
  ASSERT_TRUE(search && check);
  search->forceActiveFocus();
  key(Qt::Key_Up);
  EXPECT_TRUE(check->hasActiveFocus()) << "up to the top bar's action";
  key(Qt::Key_Down);
  EXPECT_TRUE(search->hasActiveFocus()) << "down again to the field";
  key(Qt::Key_Down);
  QQuickItem *below = view_->activeFocusItem();
  ASSERT_NE(below, nullptr);
  EXPECT_GT(below->mapToScene({}).y(), search->mapToScene({}).y() + search->height() - 1);
  EXPECT_NE(below, search);

  EXPECT_EQ(search->opacity(), 1.0);
  search->setEnabled(false);
  EXPECT_LT(search->opacity(), 0.5) << "a disabled field must look disabled";
  search->setEnabled(true);
}

}  // namespace
}  // namespace solvane

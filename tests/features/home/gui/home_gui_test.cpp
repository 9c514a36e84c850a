// The home tab in the real root application over a seeded profile: what the
// page shows, and reaching rows, the reorder page and the apps by keyboard.

#include "domain/channels/player_channels.h"
#include "domain/home/favorites.h"
#include "features/home/external_apps.h"
#include "features/home/home_rows.h"
#include "features/home/home_screen_controller.h"
#include "home_world.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::waitUntil;

// Drives the home tab of the real application by keyboard and mouse and checks what appears, what
// gets the focus and what is stored. The fixture builds a seeded world and a window over it, then
// waits for the continue-watching cards, so a test begins on a loaded page; a test needing another
// world opens again, replacing both. Helpers find items by object name, and focus goes to the
// inner item that a control names in its focusItem property. Pages and lists change over several
// turns of the event loop, so most outcomes are polled for.
class HomeGui : public ::testing::Test {
 protected:
  void SetUp() override {
    open({});
    ASSERT_TRUE(waitUntil([this] { return cards("continueWatchingRow").size() == 5; }));
  }
  void open(const test::HomeWorldOptions &options, const QString &language = QStringLiteral("en")) {
    // The old window goes before the world its screens read from, and the new world is built
    // before the QML that needs it is loaded.
    view_.reset();
    world_.reset();
    world_ = std::make_unique<test::HomeWorld>(options, language);
    view_ = std::make_unique<QQuickView>();
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(1280, 800);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
    view_->show();
    ASSERT_TRUE(waitUntil([this] { return view_->isExposed(); }));
  }
  void TearDown() override {
    view_.reset();
    world_.reset();
    // The launcher outlives a test, and one test installs a lambda holding a reference to its own
    // local variable. Clearing it here keeps a later test from calling into that dead variable.
    ExternalApps::setLauncher(nullptr);
  }

  // Gives the first visible match or null. A null parent means the whole page, so a lookup inside
  // a missing row widens to the page instead of failing.
  QQuickItem *named(const QString &name, QQuickItem *under = nullptr) {
    return test::findVisual(under ? under : view_->rootObject(),
                            [&](QQuickItem *i) { return i->objectName() == name && i->isVisible(); });
  }
  // Unlike the single lookup, a null parent gives an empty list, which lets a caller poll for a
  // row that is not there yet.
  std::vector<QQuickItem *> all(const QString &name, QQuickItem *under) {
    std::vector<QQuickItem *> out;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
      // Asking for a focusItem here means each result can be passed to focusOf.
      if (i->objectName() == name && i->isVisible() && i->property("focusItem").value<QQuickItem *>()) {
        out.push_back(i);
      }
      for (QQuickItem *c : i->childItems()) walk(c);
    };
    if (under) walk(under);
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
      const QPointF pa = a->mapToScene({}), pb = b->mapToScene({});
      // Top to bottom, then left to right on screen. In a right-to-left language the first result
      // is therefore the leftmost card, not the first of its row.
      return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
  }
  std::vector<QQuickItem *> cards(const QString &row) { return all(QStringLiteral("rowCard"), named(row)); }
  static QQuickItem *focusOf(QQuickItem *frame) { return frame->property("focusItem").value<QQuickItem *>(); }
  // The nearest enclosing item with a `name` property of the focus.
  QString focusedName() {
    // The focus sits on an item inside the card, so this climbs the parents until it meets a card;
    // with the focus elsewhere the name is empty.
    for (QQuickItem *c = view_->activeFocusItem(); c; c = c->parentItem()) {
      if (c->objectName() == u"rowCard") return c->property("name").toString();
    }
    return {};
  }
  void key(Qt::Key k) {
    QTest::keyClick(view_.get(), k);
    // Handles what the key press queued. Slower effects, such as a page sliding in, still need
    // waitUntil.
    QCoreApplication::processEvents();
  }

  void backFromThePlayer(bool rightToLeft);

  // Members are destroyed in reverse order, so with the world declared first the window again goes
  // before it.
  std::unique_ptr<test::HomeWorld> world_;
  std::unique_ptr<QQuickView> view_;
};

TEST_F(HomeGui, SeededPageShowsEverySection) {
  QQuickItem *hero = named(QStringLiteral("homeHero"));
  ASSERT_TRUE(hero);
  // The most recently watched channel is featured.
  EXPECT_EQ(hero->property("name").toString(), world_->channels()[3]->name);
  EXPECT_EQ(cards(QStringLiteral("favoritesRow")).size(), 6u);
  EXPECT_FALSE(named(QStringLiteral("favoritesHint")));
  EXPECT_EQ(all(QStringLiteral("appTile"), named(QStringLiteral("appsRow"))).size(), 4u);
  // Every category of the sample but the empty one.
  const auto groupRows = [&] {
    int n = 0;
    // The predicate counts and then answers false, so the search never stops at a match and visits
    // the whole tree.
    test::findVisual(view_->rootObject(), [&](QQuickItem *i) {
      if (i->objectName() == u"groupRow" && i->isVisible()) ++n;
      return false;
    });
    return n;
  };
  EXPECT_TRUE(waitUntil([&] { return groupRows() == 8; })) << groupRows();
}

TEST_F(HomeGui, WithoutChannelsOrWithAllHidden) {
  struct Case {
    bool empty, allHidden;
    // True when the home page itself should show, with its hint and apps row. Having no channels
    // keeps the page; having all of them hidden puts the quality view in its place.
    bool page;
  };
  for (const Case &c : {Case{true, false, true}, Case{false, true, false}}) {
    SCOPED_TRACE(c.empty);
    test::HomeWorldOptions options;
    options.empty = c.empty;
    options.allHidden = c.allHidden;
    open(options);
    ASSERT_TRUE(waitUntil([&] {
      return named(c.page ? QStringLiteral("homePage") : QStringLiteral("homeQualityEmpty")) != nullptr;
    }));
    // No sources: the app bar, the favourites hint and the apps row only.
    EXPECT_EQ(named(QStringLiteral("multiviewButton")) != nullptr, c.page);
    EXPECT_EQ(named(QStringLiteral("favoritesHint")) != nullptr, c.page);
    EXPECT_EQ(named(QStringLiteral("appsRow")) != nullptr, c.page);
    EXPECT_FALSE(named(QStringLiteral("homeHero")));
    EXPECT_FALSE(named(QStringLiteral("continueWatchingRow")));
    EXPECT_FALSE(named(QStringLiteral("favoritesRow")));
    EXPECT_FALSE(named(QStringLiteral("groupRow")));
  }
}

TEST_F(HomeGui, ArrowsReachTheRowsAndTheReorderPageMovesByKeys) {
  QQuickItem *watch = named(QStringLiteral("watchButton"));
  ASSERT_TRUE(watch);
  focusOf(watch)->forceActiveFocus();
  key(Qt::Key_Down);
  // The sample's watch history starts with channel 3 and then channel 8, so Down from Watch lands
  // on the first and Right on the second.
  EXPECT_EQ(focusedName(), world_->channels()[3]->name);
  key(Qt::Key_Right);
  EXPECT_EQ(focusedName(), world_->channels()[8]->name);

  QQuickItem *reorder = named(QStringLiteral("rowActionButton"), named(QStringLiteral("favoritesRow")));
  ASSERT_TRUE(reorder);
  focusOf(reorder)->forceActiveFocus();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("reorderFavoritesScreen")) != nullptr; }));
  QQuickItem *page = named(QStringLiteral("reorderFavoritesScreen"));
  std::vector<QQuickItem *> handles;
  ASSERT_TRUE(waitUntil([&] {
    handles = all(QStringLiteral("dragHandle"), page);
    return handles.size() == 6;
  }));
  // A copy of the list, so the order before the move is still there to compare with afterwards.
  const auto before = *world_->scope().read(favoriteChannelsProvider);
  // Pick the first up, move it down twice, put it down.
  focusOf(handles[0])->forceActiveFocus();
  // Return picks the row up, each Down then carries it one place, and the second Return puts it
  // down: a b c d e f becomes b c a d e f.
  key(Qt::Key_Return);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  const QStringList expected{before[1]->key, before[2]->key, before[0]->key,
                             before[3]->key, before[4]->key, before[5]->key};
  // Read from the provider rather than the page, so this proves the new order reached the
  // favourites and not just the screen.
  EXPECT_TRUE(waitUntil([&] {
    QStringList keys;
    for (const auto &c : *world_->scope().read(favoriteChannelsProvider)) keys << c->key;
    return keys == expected;
  }));
  // Put down, the arrows move the focus again.
  key(Qt::Key_Down);
  EXPECT_TRUE(waitUntil([&] { return view_->activeFocusItem() != focusOf(handles[0]); }));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return named(QStringLiteral("reorderFavoritesScreen")) == nullptr; }));
}

TEST_F(HomeGui, WatchAndACardOpenThePlayerOverTheListTheirRowGives) {
  auto *home = view_->rootObject()->findChild<HomeScreenController *>();
  ASSERT_NE(home, nullptr);
  // The expected lists are taken before any player opens. The third favourite stands at index 2
  // both on screen and in its list, as English rows run from the left.
  const struct {
    QQuickItem *control;
    PlayerChannels list;
    int index;
  } cases[] = {{named(QStringLiteral("watchButton")), home->playerChannels(), home->heroIndex()},
               {cards(QStringLiteral("favoritesRow")).at(2), home->favorites()->playerChannels(), 2}};
  for (const auto &c : cases) {
    ASSERT_NE(c.control, nullptr);
    ASSERT_GT(c.list.count(), c.index);
    focusOf(c.control)->forceActiveFocus();
    key(Qt::Key_Return);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = named(QStringLiteral("playerScreen"))) != nullptr; }));
    EXPECT_TRUE(page->property("channels").value<PlayerChannels>() == c.list);
    EXPECT_EQ(page->property("index").toInt(), c.index);
    // Closing the player brings back the same home page, whose controls the next case still points
    // at.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("playerScreen")) == nullptr; }));
  }
}

// Back from the player, the focus is on the card of the channel that played
// last in the row it was opened from, scrolled into view in that row, or on
// Watch when the featured channel played.
TEST_F(HomeGui, BackFromThePlayerFocusesTheChannelWhereItWasOpened) { backFromThePlayer(false); }

// The same in Hebrew, whose rows run from the right. A process of its own:
// the interface language is bound to the first scope the screens meet.
class HomeGuiHebrew : public HomeGui {
 protected:
  void SetUp() override {
    // Opens in Hebrew straight away instead of calling the base version, which would first show an
    // English window and bind the language to it.
    open({}, QStringLiteral("he"));
    ASSERT_TRUE(waitUntil([this] { return cards("continueWatchingRow").size() == 5; }));
  }
};

TEST_F(HomeGuiHebrew, BackFromThePlayerFocusesTheChannelWhereItWasOpened) { backFromThePlayer(true); }

void HomeGui::backFromThePlayer(bool rightToLeft) {
  QQuickItem *groupRow = named(QStringLiteral("groupRow"));
  ASSERT_NE(groupRow, nullptr);
  const auto rowOf = [](QQuickItem *row) { return row->property("row").value<HomeRow *>(); };
  const PlayerChannels favorites = rowOf(named(QStringLiteral("favoritesRow")))->playerChannels();
  const PlayerChannels group = rowOf(groupRow)->playerChannels();
  // A group this long puts its last card far from its first, so wrapping to it tests that the row
  // scrolls.
  ASSERT_GT(group.count(), 8);
  // By the row's order, which runs from the right in right-to-left languages.
  const auto cardAt = [&](const QString &row, int index) -> QQuickItem * {
    // Matches the card's own index, because the list from cards is sorted by screen position and
    // runs backwards in Hebrew.
    for (QQuickItem *card : cards(row)) {
      if (card->property("index").toInt() == index) return card;
    }
    return nullptr;
  };
  const QString favoritesRow = QStringLiteral("favoritesRow");
  ASSERT_TRUE(cardAt(favoritesRow, 0) && cardAt(favoritesRow, 1));
  // Confirms the layout direction first: card 0 lies right of card 1 in Hebrew and left of it in
  // English.
  EXPECT_EQ(cardAt(favoritesRow, 0)->mapToScene({}).x() > cardAt(favoritesRow, 1)->mapToScene({}).x(),
            rightToLeft);
  // Next from favourite 2 should end on favourite 3. Previous from a group's first wraps round, so
  // in a group of 9 index 0 leads to index 8. An empty row stands for the Watch button.
  const struct {
    const char *what;
    QQuickItem *control;
    Qt::Key inPlayer;  // none for Qt::Key_unknown
    QString row;
    QString name;  // of the card focused at the end
  } cases[] = {
      {"a favourite, one down", cardAt(QStringLiteral("favoritesRow"), 2), Qt::Key_PageDown,
       QStringLiteral("favoritesRow"), favorites.at(3)->name},
      {"a group's first, wrapped to its last", cardAt(QStringLiteral("groupRow"), 0), Qt::Key_PageUp,
       QStringLiteral("groupRow"), group.at(group.count() - 1)->name},
      {"the featured channel", named(QStringLiteral("watchButton")), Qt::Key_unknown, QString(), QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.control, nullptr);
    focusOf(c.control)->forceActiveFocus();
    key(Qt::Key_Return);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = named(QStringLiteral("playerScreen"))) != nullptr; }));
    if (c.inPlayer != Qt::Key_unknown) {
      QObject *player = page->property("controller").value<QObject *>();
      const int before = player->property("index").toInt();
      key(c.inPlayer);
      // Escape must not overtake the channel change, or the player would close while still on the
      // channel it was opened with.
      ASSERT_TRUE(waitUntil([&] { return player->property("index").toInt() != before; }));
    }
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("playerScreen")) == nullptr; }));
    if (c.row.isEmpty()) {
      EXPECT_TRUE(waitUntil([&] { return view_->activeFocusItem() == focusOf(c.control); }));
      continue;
    }
    ASSERT_TRUE(waitUntil([&] { return focusedName() == c.name; })) << focusedName().toStdString();
    QQuickItem *row = named(c.row);
    // The name alone is not enough, since the same channel can have a card in more than one row.
    EXPECT_TRUE(row->isAncestorOf(view_->activeFocusItem())) << "in the row it was opened from";
    QQuickItem *line = named(QStringLiteral("rowLine"), row);
    // Both edges of the focused item are measured along the row's visible line, so a card cut off
    // at either end fails. At x 1100 and 180 wide it just fits a line of 1280.
    const QPointF at = view_->activeFocusItem()->mapToItem(line, QPointF());
    EXPECT_GE(at.x(), 0);
    EXPECT_LE(at.x() + view_->activeFocusItem()->width(), line->width());
    QQuickItem *homePage = named(QStringLiteral("homePage"));
    // The same test downwards: the page must also have scrolled far enough to show the row.
    const QPointF onPage = view_->activeFocusItem()->mapToItem(homePage, QPointF());
    EXPECT_GE(onPage.y(), 0);
    EXPECT_LE(onPage.y() + view_->activeFocusItem()->height(), homePage->height());
  }
}

TEST_F(HomeGui, DraggingAHandleMovesTheRow) {
  QMetaObject::invokeMethod(named(QStringLiteral("homeScreen")), "openReorder");
  QQuickItem *page = nullptr;
  std::vector<QQuickItem *> areas;
  ASSERT_TRUE(waitUntil([&] {
    page = named(QStringLiteral("reorderFavoritesScreen"));
    // Each poll collects afresh, otherwise areas from an earlier try would be counted twice.
    areas.clear();
    test::findVisual(page, [&](QQuickItem *i) {
      if (i->objectName() == u"dragArea") areas.push_back(i);
      return false;
    });
    // The tree's order need not be the order on screen; sorting by height makes the first area
    // that of the top row.
    std::sort(areas.begin(), areas.end(),
              [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    // Once the page has slid in.
    return areas.size() == 6 && page->mapToScene({}).x() == 0;
  }));
  const auto before = *world_->scope().read(favoriteChannelsProvider);
  // The first row down by two rows and a bit.
  const QPoint start = areas[0]->mapToScene(QPointF(20, 20)).toPoint();
  QTest::mousePress(view_.get(), Qt::LeftButton, {}, start);
  // Seventeen steps of 8 pixels make 136. The pointer travels in small moves because a press and a
  // distant release alone would not look like a drag.
  for (int dy = 8; dy <= 136; dy += 8) QTest::mouseMove(view_.get(), start + QPoint(0, dy));
  QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, start + QPoint(0, 136));
  const QStringList expected{before[1]->key, before[2]->key, before[0]->key,
                             before[3]->key, before[4]->key, before[5]->key};
  EXPECT_TRUE(waitUntil([&] {
    QStringList keys;
    for (const auto &c : *world_->scope().read(favoriteChannelsProvider)) keys << c->key;
    return keys == expected;
  }));
}

TEST_F(HomeGui, OnATelevisionWatchHasTheFocusAtOnce) {
  test::HomeWorldOptions options;
  options.tv = true;
  open(options);
  ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("watchButton")) != nullptr; }));
  // Nothing in this test sets the focus or presses a key, so only the page itself can have put it
  // on Watch.
  EXPECT_TRUE(
      waitUntil([&] { return view_->activeFocusItem() == focusOf(named(QStringLiteral("watchButton"))); }));
}

TEST_F(HomeGui, TheMenuKeyOnACardOpensItsActions) {
  const auto row = cards(QStringLiteral("continueWatchingRow"));
  const MergedChannelPtr first = world_->channels()[3];
  // The starting point matters: the action is expected to add this channel, which proves nothing
  // if it is a favourite already.
  ASSERT_FALSE(world_->scope().read(favoriteKeysProvider)->contains(first->key));
  focusOf(row[0])->forceActiveFocus();
  key(Qt::Key_Menu);
  QQuickItem *sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // The sheet's rows live in the window's overlay.
    sheet = test::findVisual(view_->contentItem(),
                             [](QQuickItem *i) { return i->objectName() == u"action_favorite"; });
    return sheet != nullptr && sheet->isVisible();
  }));
  EXPECT_EQ(sheet->property("accessibleName").toString(), "Add to favorites");
  // Despite its name, the variable holds the favourite action's row, not the whole sheet, so
  // Return triggers that action.
  focusOf(sheet)->forceActiveFocus();
  key(Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return world_->scope().read(favoriteKeysProvider)->contains(first->key); }));
}

TEST_F(HomeGui, AnAppTileOpensItsAddress) {
  QUrl opened;
  // Stands in for the system's opener, so the address is recorded and no browser starts.
  ExternalApps::setLauncher([&](const QUrl &url) { opened = url; });
  const auto tiles = all(QStringLiteral("appTile"), named(QStringLiteral("appsRow")));
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0]->property("accessibleName").toString(), "Netflix");
  // Tiles come sorted from left to right, so index 3 is the last of the four.
  focusOf(tiles[3])->forceActiveFocus();
  key(Qt::Key_Return);
  EXPECT_EQ(opened, QUrl(QStringLiteral("https://www.primevideo.com/")));
}

}  // namespace
}  // namespace solvane

// The home tab's controllers over a real database: the rows and their
// expansion, the page without sources, and the reorder page's edits.
#include "data/db/app_database.h"
#include "data/m3u/m3u_parser.h"
#include "domain/graph/channel_providers.h"
#include "domain/home/favorites.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "features/home/home_screen_controller.h"
#include "features/home/reorder_favorites_controller.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QAbstractItemModelTester>
#include <QDateTime>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Runs the home page and reorder controllers against a real SQLite database in a temporary
// directory. The fixture overrides the database and preference providers in one ProviderScope, and
// the controllers read their data through that scope. A test that needs channels seeds them with
// addChannels, which returns once channelsProvider shows them, so keyOf can read the merged list
// straight after. Writes reach the controllers later, through the providers, so a test waits on
// one visible effect before checking the rest.
class HomeControllersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_shared<AppDatabase>(dir.file(QStringLiteral("tovin.sqlite")));
    scope = std::make_unique<ProviderScope>(std::vector<Override>{
        databaseProvider.overrideWithValue(db), prefsProvider.overrideWithValue(PreferenceStore::load(
                                                    dir.file(QStringLiteral("preferences.json"))))});
  }

  // One source with channels "<group> i", `count` per group.
  void addChannels(const std::vector<std::pair<QString, int>> &groups) {
    const std::int64_t id = test::await(db->addSource(
        SourcesCompanion::insert(QStringLiteral("Main"), OptText(QStringLiteral("http://x/a.m3u")))));
    std::vector<M3uEntry> entries;
    std::vector<StreamHealthCompanion> health;
    for (const auto &[group, count] : groups) {
      for (int i = 0; i < count; ++i) {
        M3uEntry e;
        e.setName(QStringLiteral("%1 %2").arg(group).arg(i));
        e.setUrl(QStringLiteral("http://s/%1/%2").arg(group).arg(i));
        e.groupTitle = group;
        // The health row is built before the entry is moved into the list below, because it takes
        // its URL from the entry itself and would otherwise read a moved-from object.
        health.push_back(StreamHealthCompanion::insert(e.url().toString(), "ok", QDateTime::currentDateTime(),
                                                       100, 1280, 720));
        entries.push_back(std::move(e));
      }
    }
    test::await(db->replaceChannels(id, entries));
    test::await(db->saveHealth(std::move(health)));
    // The controllers see a channel once the provider has caught up with the write, so seeding
    // ends here and not at the database call. ASSERT_TRUE returns without a value, so this helper
    // must stay void.
    ASSERT_TRUE(test::waitUntil([&] {
      const auto shown = scope->read(channelsProvider);
      return shown.hasValue() && shown->size() == entries.size();
    }));
  }

  // Scans the merged channels by display name and returns the first match, or a null string when
  // the name is unknown. It dereferences the provider's value, so call it after addChannels.
  QString keyOf(const QString &name) {
    for (const auto &c : *scope->read(mergedChannelsProvider)) {
      if (c->name == name) return c->key;
    }
    return {};
  }

  // Opens a new watch on every call and waits for its first result, so the list comes from the
  // database and not from a controller's copy. A timeout records a failure and gives an empty
  // list; EXPECT is used because ASSERT cannot leave a function that returns a value.
  std::vector<Favorite> storedFavorites() {
    auto watch = db->watchFavorites();
    EXPECT_TRUE(test::waitUntil([&] { return watch->latestResult() != nullptr; }));
    return watch->latestResult() ? *watch->latestResult() : std::vector<Favorite>{};
  }

  // Members are destroyed in reverse order: the scope goes first, and the directory outlives the
  // database whose file it holds.
  test::TempDir dir;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<ProviderScope> scope;
};

TEST_F(HomeControllersTest, WithoutSourcesThePageHasOnlyItsFixedParts) {
  HomeScreenController home(scope.get(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return home.content() == HomeScreenController::Page; }));
  EXPECT_FALSE(home.hasHero());
  EXPECT_EQ(home.continueWatching()->count(), 0);
  EXPECT_EQ(home.favorites()->count(), 0);  // the page shows the hint
  EXPECT_EQ(home.groupRows()->rowCount(), 0);
  EXPECT_TRUE(home.multiviewChannel().isNull());
}

TEST_F(HomeControllersTest, GroupRowsExpandToAtMostOneHundredTwenty) {
  addChannels({{"News", 150}, {"Music", 4}, {"Kids", 3}, {"Tiny", 2}});
  HomeScreenController home(scope.get(), nullptr);
  // Four groups give three rows: "Tiny", with 2 channels, gets none, while "Kids", with 3, does.
  ASSERT_TRUE(test::waitUntil([&] { return home.groupRows()->rowCount() == 3; }));
  HomeRow *news = home.groupRows()->rowAt(0);
  EXPECT_EQ(news->groupKey(), "News");
  EXPECT_EQ(home.groupRows()->rowAt(2)->groupKey(), "Kids");
  // The tester stays attached to the end of the test, so it also checks the model signals of the
  // later expanding and collapsing. In Warning mode it logs a broken rule and does not fail the
  // test.
  QAbstractItemModelTester tester(news->cards(), QAbstractItemModelTester::FailureReportingMode::Warning);

  struct Case {
    int row;
    bool expandable;
    int collapsed, expanded;
  };
  // Collapsed, a row's model holds the whole group, 150 for "News"; expanded it is cut to 120.
  // "Music" keeps its 4 either way, and "Kids" with 3 is not expandable, so setExpanded leaves its
  // count alone.
  for (const Case &c : {Case{0, true, 150, 120}, Case{1, true, 4, 4}, Case{2, false, 3, 3}}) {
    SCOPED_TRACE(c.row);
    HomeRow *row = home.groupRows()->rowAt(c.row);
    EXPECT_EQ(row->expandable(), c.expandable);
    EXPECT_EQ(row->cards()->rowCount(), c.collapsed);
    row->setExpanded(true);
    EXPECT_EQ(row->cards()->rowCount(), c.expanded);
    // Playing from a row zaps through the whole row.
    EXPECT_EQ(row->playerChannels().count(), c.collapsed);
    row->setExpanded(false);
    EXPECT_EQ(row->cards()->rowCount(), c.collapsed);
  }

  // The featured channel is the first shown one, played where it stands.
  EXPECT_TRUE(home.hasHero());
  EXPECT_EQ(home.heroName(), "News 0");
  EXPECT_EQ(home.heroIndex(), 0);

  // A row object survives an update that keeps its group.
  news->setExpanded(true);
  test::await(db->recordWatching(keyOf("Kids 2"), "Kids 2", 0));
  ASSERT_TRUE(test::waitUntil([&] { return home.heroName() == "Kids 2"; }));
  EXPECT_EQ(home.groupRows()->rowAt(0), news);
  EXPECT_TRUE(news->expanded());
  // 150 + 4 + 3 + 2 = 159: the page's own list includes "Tiny" although it has no row, and
  // heroIndex counts in this list.
  EXPECT_EQ(home.playerChannels().count(), 159);
  EXPECT_EQ(home.playerChannels().at(home.heroIndex())->name, "Kids 2");
  EXPECT_EQ(home.multiviewChannel().toMap().value("name"), "Kids 2");
}

TEST_F(HomeControllersTest, ReorderPageStoresMovesAndRemovals) {
  addChannels({{"Fav", 3}});
  const QString a = keyOf("Fav 0"), b = keyOf("Fav 1"), c = keyOf("Fav 2");
  for (const QString &k : {a, b, c, QStringLiteral("n:away")}) test::await(db->addFavorite(k, k));
  ReorderFavoritesController page(scope.get(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return page.count() == 3; }));  // "n:away" has no channel

  page.move(0, 2);
  const auto order = [&] {
    std::map<QString, std::int64_t> positions;
    for (const Favorite &f : storedFavorites()) positions[f.channelKey] = f.position;
    return positions;
  };
  // Moving index 0 to 2 turns a, b, c into b, c, a, and "n:away" keeps position 3. A key missing
  // from the map would read as 0 here, so it cannot end the wait early.
  ASSERT_TRUE(test::waitUntil([&] { return order()[a] == 2; }));
  EXPECT_EQ(order(),
            (std::map<QString, std::int64_t>{{b, 0}, {c, 1}, {a, 2}, {QStringLiteral("n:away"), 3}}));
  EXPECT_EQ(page.channels()->channelAt(2)->key, a);

  page.remove(0);
  ASSERT_TRUE(test::waitUntil([&] { return !order().contains(b); }));
  // Index 0 is b after the move. Its removal leaves a gap: the others keep positions 1, 2 and 3
  // and are not renumbered.
  EXPECT_EQ(order(), (std::map<QString, std::int64_t>{{c, 1}, {a, 2}, {QStringLiteral("n:away"), 3}}));
  EXPECT_EQ(page.count(), 2);
  // The home row follows the stored order.
  HomeScreenController home(scope.get(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return home.favorites()->count() == 2; }));
  EXPECT_EQ(home.favorites()->cards()->channelAt(0)->key, c);
}

}  // namespace
}  // namespace solvane

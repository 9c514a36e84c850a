// Favourites and history as merged channels, over a real database and the
// real channel pipeline (adult and quality filters).
#include "data/db/app_database.h"
#include "data/m3u/m3u_parser.h"
#include "domain/graph/channel_providers.h"
#include "domain/home/favorites.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The order is kept, so comparing the result with a list also checks the order of the channels.
QStringList names(const MergedChannelList &list) {
  QStringList out;
  for (const auto &c : list) out << c->name;
  return out;
}

QStringList keysOf(const std::vector<Favorite> &rows) {
  QStringList out;
  for (const auto &f : rows) out << f.channelKey;
  return out;
}

// Each test gets its own directory, database and preferences. A test calls load once before
// anything else, because the scope that the other helpers read through does not exist until then.
class LibraryProvidersTest : public ::testing::Test {
 protected:
  // One enabled source with `names` (the first links dead when `deadFirst`),
  // and a scope over it with the lists loaded.
  void SetUp() override {
    db = std::make_shared<AppDatabase>(dir.file(QStringLiteral("tovin.sqlite")));
    prefs = PreferenceStore::load(dir.file(QStringLiteral("preferences.json")));
  }

  // Stores the source, its channels and their health first and opens the scope last, so the
  // providers start from complete data. Names in `dead` get a dead link and the rest a working
  // one.
  void load(const QStringList &channelNames, const QStringList &dead = {}) {
    const std::int64_t id = test::await(db->addSource(
        SourcesCompanion::insert(QStringLiteral("Main"), OptText(QStringLiteral("http://x/a.m3u")))));
    std::vector<M3uEntry> entries;
    std::vector<StreamHealthCompanion> health;
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &name : channelNames) {
      M3uEntry e;
      e.setName(name);
      e.setUrl(QStringLiteral("http://s/") + name.toLower().remove(u' '));
      e.groupTitle = QStringLiteral("News");
      // The health row uses the link as the entry gives it back, so both tables hold the same
      // text. It has to be read before the entry is moved away below.
      health.push_back(StreamHealthCompanion::insert(e.url().toString(), dead.contains(name) ? "dead" : "ok",
                                                     now, 100, 1280, 720));
      entries.push_back(std::move(e));
    }
    test::await(db->replaceChannels(id, entries));
    test::await(db->saveHealth(std::move(health)));
    // Only the database and the preferences are replaced; the providers built on them are the real
    // ones.
    scope = std::make_unique<ProviderScope>(std::vector<Override>{databaseProvider.overrideWithValue(db),
                                                                  prefsProvider.overrideWithValue(prefs)});
    // The merged list must reach the full number of names, dead ones included, since the quality
    // filter acts later, on channelsProvider. Favourites and history must have loaded too, so that
    // a test does not start on a half-filled scope.
    ASSERT_TRUE(test::waitUntil([&] {
      return scope->read(channelsProvider).hasValue() && !scope->read(favoritesProvider).isLoading() &&
             !scope->read(historyProvider).isLoading() &&
             scope->read(mergedChannelsProvider)->size() == static_cast<std::size_t>(channelNames.size());
    }));
  }

  // Searches the merged list and not the filtered one, so a channel with a dead link is found too.
  // An unknown name fails the test and gives null.
  MergedChannelPtr channel(const QString &name) {
    for (const auto &c : *scope->read(mergedChannelsProvider)) {
      if (c->name == name) return c;
    }
    ADD_FAILURE() << "no channel " << name.toStdString();
    return nullptr;
  }

  void favorite(const QString &key) { test::await(db->addFavorite(key, key)); }

  // Until the favourites as channels are `expected`.
  bool favoritesAre(const QStringList &expected) {
    // Polls, because a write to the database reaches the providers some time after it has
    // finished. The order of the names counts as well.
    return test::waitUntil([&] { return names(*scope->read(favoriteChannelsProvider)) == expected; });
  }

  // Declared first and so destroyed last: the scope goes first, then the preferences and the
  // database, and only then the directory their files lie in.
  test::TempDir dir;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<PreferenceStore> prefs;
  std::unique_ptr<ProviderScope> scope;
};

TEST_F(LibraryProvidersTest, HiddenChannelsStayListedAndMissingOnesAreSkippedKeepingTheirKeys) {
  load({"News", "Sport", "Movies"}, {"Sport"});
  // Sport has only a dead link, so the filter hides it here, yet it must still turn up among the
  // favourites and in the history below.
  ASSERT_EQ(names(*scope->read(channelsProvider)), (QStringList{"News", "Movies"}));
  const MergedChannelPtr sport = channel("Sport");
  favorite(sport->key);
  // No channel has this key, as when a favourite's source no longer carries it.
  favorite(QStringLiteral("n:gone"));
  favorite(channel("News")->key);
  test::await(db->recordWatching(sport->key, "Sport", 0));
  test::await(db->recordWatching(QStringLiteral("n:gone"), "Gone", 0));

  ASSERT_TRUE(favoritesAre({"Sport", "News"}));
  // The hidden channel comes with all its links, as merged.
  EXPECT_EQ(scope->read(favoriteChannelsProvider)->front(), sport);
  // The missing channel is left out of the list above, but its key is still stored as a favourite.
  EXPECT_TRUE(scope->read(favoriteKeysProvider)->contains(QStringLiteral("n:gone")));
  ASSERT_TRUE(
      test::waitUntil([&] { return names(*scope->read(continueWatchingProvider)) == QStringList{"Sport"}; }));
}

TEST_F(LibraryProvidersTest, ThirtyHistoryEntriesWithFiveMissingGiveTwentyFive) {
  QStringList channelNames;
  for (int i = 0; i < 25; ++i) channelNames << QStringLiteral("Channel %1").arg(i);
  load(channelNames);
  for (int i = 0; i < 30; ++i) {
    // Every sixth entry (5, 11, 17, 23 and 29) has no channel. For the others i - i / 6 closes the
    // gaps: 4 gives 4, 6 gives 5 and 28 gives 24, so each of the 25 channels is used once.
    const QString key =
        i % 6 == 5 ? QStringLiteral("n:missing%1").arg(i) : channel(channelNames[i - i / 6])->key;
    test::await(db->recordWatching(key, key, 20));
  }
  // All 30 entries must have arrived before the count is checked, since 25 channels are already
  // there when the last entry, a missing one, is still to come.
  ASSERT_TRUE(test::waitUntil([&] { return scope->read(historyProvider)->size() == 30; }));
  EXPECT_TRUE(test::waitUntil([&] { return scope->read(continueWatchingProvider)->size() == 25; }));
}

TEST_F(LibraryProvidersTest, ToggleRemovesThenAddsAtTheEnd) {
  load({"A", "B", "C"});
  for (const char *n : {"A", "B", "C"}) favorite(channel(n)->key);
  ASSERT_TRUE(favoritesAre({"A", "B", "C"}));

  test::await(toggleFavorite(*scope, *channel("A")));
  // Waiting here makes sure that the removal has been seen before the second toggle, which has to
  // add A again.
  ASSERT_TRUE(favoritesAre({"B", "C"}));
  test::await(toggleFavorite(*scope, *channel("A")));
  // A was first before; added again, it goes behind C and does not get its old place back.
  EXPECT_TRUE(favoritesAre({"B", "C", "A"}));
}

TEST_F(LibraryProvidersTest, FavouritesLeftOutOfAReorderKeepAStableOrder) {
  load({"A", "B", "C"});
  for (const char *n : {"A", "B", "C"}) favorite(channel(n)->key);
  ASSERT_TRUE(favoritesAre({"A", "B", "C"}));
  // B is unavailable while the order is edited: it keeps position 1, which A
  // now shares; ties go by the order the favourites were added.
  test::await(db->reorderFavorites({channel("C")->key, channel("A")->key}));
  // After the reorder C has position 0 and A and B both have 1. A was added before B, so it comes
  // first.
  const QStringList expected{channel("C")->key, channel("A")->key, channel("B")->key};
  ASSERT_TRUE(test::waitUntil([&] { return keysOf(*scope->read(favoritesProvider)) == expected; }));
  // Each pass opens a new watch and so reads the rows afresh, to show that the tie does not fall
  // differently from one read to the next.
  for (int read = 0; read < 3; ++read) {
    auto watch = db->watchFavorites();
    ASSERT_TRUE(test::waitUntil([&] { return watch->latestResult() != nullptr; }));
    EXPECT_EQ(keysOf(*watch->latestResult()), expected);
  }
}

TEST_F(LibraryProvidersTest, NothingIsListedWhileTheChannelsLoad) {
  load({"A"});
  favorite(channel("A")->key);
  test::await(db->recordWatching(channel("A")->key, "A", 0));
  // A second scope over the same database, with the merged channels held in the loading state for
  // good.
  ProviderScope loading({databaseProvider.overrideWithValue(db), prefsProvider.overrideWithValue(prefs),
                         mergedChannelsProvider.overrideWithValue(AsyncValue<MergedChannelList>::loading())});
  // The stored rows must have arrived first; otherwise the lists below could be empty merely
  // because nothing had been read yet.
  ASSERT_TRUE(test::waitUntil([&] {
    return loading.read(favoritesProvider).hasValue() && loading.read(historyProvider).hasValue() &&
           !loading.read(favoriteKeysProvider)->isEmpty();
  }));
  EXPECT_TRUE(loading.read(favoriteChannelsProvider)->empty());
  EXPECT_TRUE(loading.read(continueWatchingProvider)->empty());
}

}  // namespace
}  // namespace solvane

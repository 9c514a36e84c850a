/*
 * Turns two database watches, of favourites and of watch history, into streams of rows, and
 * derives the key set and the two channel lists from them. A change in a table reaches the derived
 * values through its watch; a change in the merged channels rebuilds both channel lists. Toggling
 * only writes to the database, so its effect comes back by the same path.
 */
#include "domain/home/favorites.h"

#include "data/db/app_database.h"
#include "domain/graph/channel_providers.h"
#include "domain/roots/roots.h"

namespace solvane {

namespace {

// Like bindWatch, but a failure after a first list keeps that list: the
// screens go on showing the last favourites and history they had.
template <class T>
void bindKeepingLast(Ref &ref, const StreamSink<T> &sink, std::unique_ptr<Watch<T>> watch) {
  std::shared_ptr<Watch<T>> held(std::move(watch));
  // Shared by both callbacks. An empty list sets it too, so a failure after one is dropped as
  // well.
  auto delivered = std::make_shared<bool>(false);
  held->onError([sink, delivered](const DatabaseException &e) {
    if (!*delivered) sink.error(std::make_exception_ptr(e));
  });
  held->onData([sink, delivered](std::shared_ptr<const T> v) {
    *delivered = true;
    sink.data(std::move(v));
  });
  // The dispose handler holds the watch for as long as the provider lives. The callbacks above
  // don't capture it, as the watch would then own itself.
  ref.onDispose([held]() mutable { held.reset(); });
}

template <class T>
const std::vector<T> &rowsOr(const AsyncValue<std::vector<T>> &value) {
  // Static, so the reference returned for a missing value outlives the call.
  static const std::vector<T> none;
  return value.valueOr(none);
}

}  // namespace

const StreamProvider<std::vector<Favorite>> favoritesProvider(
    "favorites", [](Ref &ref, StreamSink<std::vector<Favorite>> sink) {
      bindKeepingLast(ref, sink, ref.watch(databaseProvider)->watchFavorites());
    });

const Provider<QSet<QString>> favoriteKeysProvider("favoriteKeys", [](Ref &ref) {
  QSet<QString> keys;
  for (const Favorite &f : rowsOr(ref.watch(favoritesProvider))) keys.insert(f.channelKey);
  return keys;
});

// Both lists look their keys up among the merged channels, before the
// quality filter; while those load, among none.
const Provider<MergedChannelList> favoriteChannelsProvider("favoriteChannels", [](Ref &ref) {
  const auto merged = ref.watch(mergedChannelsProvider);
  // Rows b, x, a over merged channels a, b give b, a.
  return channelsOfRows(rowsOr(ref.watch(favoritesProvider)), merged.valueOr(MergedChannelList{}));
});

const StreamProvider<std::vector<HistoryEntry>> historyProvider(
    "history", [](Ref &ref, StreamSink<std::vector<HistoryEntry>> sink) {
      bindKeepingLast(ref, sink, ref.watch(databaseProvider)->watchHistoryEntries());
    });

const Provider<MergedChannelList> continueWatchingProvider("continueWatching", [](Ref &ref) {
  const auto merged = ref.watch(mergedChannelsProvider);
  return channelsOfRows(rowsOr(ref.watch(historyProvider)), merged.valueOr(MergedChannelList{}));
});

QFuture<void> toggleFavorite(ProviderScope &providers, const MergedChannel &channel) {
  const auto db = providers.read(databaseProvider);
  // While the favourites load or have failed, the set is empty and this takes the add branch.
  if (providers.read(favoriteKeysProvider)->contains(channel.key)) {
    return db->removeFavorite(channel.key);
  }
  return db->addFavorite(channel.key, channel.name);
}

}  // namespace solvane

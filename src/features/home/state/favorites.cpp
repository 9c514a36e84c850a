/*
 * Feeds the database's favourites stream into a provider, derives the key set from it and uses
 * that set to choose between adding and removing, so a toggle shows up through the stream and not
 * through a returned value.
 */
#include "features/home/state/favorites.h"

#include "app/state/roots.h"
#include "data/db/app_database.h"

namespace solvane {

const StreamProvider<std::vector<Favorite>> favoritesProvider(
    "favorites", [](Ref &ref, StreamSink<std::vector<Favorite>> sink) {
      bindWatch(ref, sink, ref.watch(databaseProvider)->watchFavorites());
    });

const Provider<QSet<QString>> favoriteKeysProvider("favoriteKeys", [](Ref &ref) {
  QSet<QString> keys;
  const auto favorites = ref.watch(favoritesProvider);
  if (favorites.hasValue()) {
    for (const Favorite &f : *favorites) keys.insert(f.channelKey);
  }
  return keys;
});

QFuture<void> toggleFavorite(ProviderScope &providers, const MergedChannel &channel) {
  const auto db = providers.read(databaseProvider);
  // The key alone decides; the name is only passed along when adding.
  if (providers.read(favoriteKeysProvider)->contains(channel.key)) {
    return db->removeFavorite(channel.key);
  }
  return db->addFavorite(channel.key, channel.name);
}

}  // namespace solvane

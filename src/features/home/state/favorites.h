#pragma once

#include "app/providers/provider.h"
#include "data/channels/channel_merge.h"
#include "data/db/rows.h"

#include <QFuture>
#include <QSet>
#include <QString>

#include <vector>

namespace solvane {

// The favourites in their order, from the change stream of the table.
extern const StreamProvider<std::vector<Favorite>> favoritesProvider;
// The channel keys of all favourites; empty while they load.
extern const Provider<QSet<QString>> favoriteKeysProvider;

// Removes the channel's favourite when it is one, else adds it last. A
// database failure fails the returned future.
QFuture<void> toggleFavorite(ProviderScope &providers, const MergedChannel &channel);

}  // namespace solvane

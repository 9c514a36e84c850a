#pragma once

// The user's two small channel libraries, favourites and watch history, as
// stored rows and as merged channels to show and play. Channels are looked
// up among the merged channels before the quality filter, so a channel the
// filter hides stays listed with all its links; channels of disabled sources
// and channels dropped by the adult rules do not.

#include "app/providers/provider.h"
#include "data/channels/channel_merge.h"
#include "data/db/rows.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace solvane {

// The favourites in their stored order, from the change stream of the table.
// A failed read after an earlier list keeps that list.
extern const StreamProvider<std::vector<Favorite>> favoritesProvider;
// The channel keys of all favourites; empty while no list is available.
extern const Provider<QSet<QString>> favoriteKeysProvider;
// One channel per favourite, in favourites order; favourites without a
// current channel are skipped (their keys stay in favoriteKeysProvider).
extern const Provider<MergedChannelList> favoriteChannelsProvider;

// The 30 most recently watched channels' rows, newest first.
extern const StreamProvider<std::vector<HistoryEntry>> historyProvider;
// One channel per history entry, in history order, skipping entries without
// a current channel (the gaps are not filled from older history).
extern const Provider<MergedChannelList> continueWatchingProvider;

// Channel key -> merged channel over mergedChannelsProvider; empty while it
// loads. Shared by both channel lists.
extern const Provider<QHash<QString, MergedChannelPtr>> _byKeyProvider;

// The channels of `keys` found in `byKey`, in the order of `keys`.
template <class Rows>
MergedChannelList channelsOfRows(const Rows &rows, const QHash<QString, MergedChannelPtr> &byKey) {
  MergedChannelList out;
  out.reserve(rows.size());
  for (const auto &row : rows) {
    const auto found = byKey.constFind(row.channelKey);
    if (found != byKey.constEnd()) out.push_back(*found);
  }
  return out;
}

// Removes the channel's favourite when it is one, else adds it last. Reads
// the key set once: before the favourites have arrived it adds (which moves
// a present favourite to the end). A database failure fails the future.
QFuture<void> toggleFavorite(ProviderScope &providers, const MergedChannel &channel);

}  // namespace solvane

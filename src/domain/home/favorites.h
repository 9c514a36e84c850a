#pragma once

// The user's two small channel libraries, favourites and watch history, as
// stored rows and as merged channels to show and play. Channels are looked
// up among the merged channels before the quality filter, so a channel the
// filter hides stays listed with all its links; channels of disabled sources
// and channels dropped by the adult rules do not.

#include "data/channels/channel_merge.h"
#include "data/db/rows.h"
#include "domain/providers/provider.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <cstddef>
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

// The channels of `rows` (anything with a `channelKey`) among `merged`, in
// the order of `rows`, skipping keys without a channel: one pass over the
// merged channels with a lookup among the wanted keys, so a list of a few
// hundred rows costs little over 50,000 channels.
template <class Rows>
MergedChannelList channelsOfRows(const Rows &rows, const MergedChannelList &merged) {
  MergedChannelList out;
  if (rows.empty()) return out;
  QHash<QStringView, std::size_t> wanted;
  wanted.reserve(static_cast<qsizetype>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) wanted.insert(QStringView(rows[i].channelKey), i);
  std::vector<MergedChannelPtr> found(rows.size());
  for (const MergedChannelPtr &c : merged) {
    const auto it = wanted.constFind(QStringView(c->key));
    if (it != wanted.constEnd()) found[*it] = c;
  }
  out.reserve(rows.size());
  for (MergedChannelPtr &c : found) {
    if (c) out.push_back(std::move(c));
  }
  return out;
}

// Removes the channel's favourite when it is one, else adds it last. Reads
// the key set once: before the favourites have arrived it adds (which moves
// a present favourite to the end). A database failure fails the future.
QFuture<void> toggleFavorite(ProviderScope &providers, const MergedChannel &channel);

}  // namespace solvane

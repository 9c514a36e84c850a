#pragma once

// What the home tab shows, computed from the channel lists alone: whether it
// shows a page at all, the featured channel and the list its "Watch" plays,
// the continue-watching and favourite rows and the group rows.

#include "data/channels/channel_merge.h"
#include "domain/channels/channel_filter.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace solvane {

inline constexpr int kHomeMaxGroupRows = 10;
inline constexpr int kHomeMinGroupChannels = 3;
// Rows of at least this many channels offer "Expand".
inline constexpr int kHomeExpandableRow = 4;
// An expanded row shows at most this many channels.
inline constexpr int kHomeMaxExpanded = 120;

enum class HomeContent { loading, qualityEmpty, page };

struct HomeGroupRow {
  QString key;
  std::shared_ptr<const MergedChannelList> channels;
};

struct HomeInputs {
  // The channels the screens show; null while they load.
  std::shared_ptr<const MergedChannelList> shown;
  // The merged channels before the quality filter (0 while they load).
  std::size_t mergedCount = 0;
  std::shared_ptr<const MergedChannelList> continueWatching;
  std::shared_ptr<const MergedChannelList> favorites;
  // The groups of the shown channels under `keys`, largest first.
  std::shared_ptr<const std::vector<GroupInfo>> groups;
  std::shared_ptr<const GroupKeyFunction> keys;
};

struct HomeModel {
  HomeContent content = HomeContent::loading;
  // The featured channel; null for none.
  MergedChannelPtr hero;
  // What "Watch" on the featured channel plays, and where in it.
  std::shared_ptr<const MergedChannelList> heroChannels;
  int heroIndex = 0;
  std::shared_ptr<const MergedChannelList> continueWatching;
  std::shared_ptr<const MergedChannelList> favorites;
  std::vector<HomeGroupRow> groupRows;
};

// The position of the channel with `key` in `channels`; 0 when absent.
[[nodiscard]] int playIndex(const MergedChannelList &channels, const QString &key);

// The home page: the featured channel is the first recently watched channel,
// else the first favourite, else the first shown channel. Its "Watch" plays
// it among the shown channels; when the quality filter hides it, it is put in
// front of them, so "Watch" still plays the channel on the banner. Group rows
// take the groups in their order, skipping the empty key, each with at least
// kHomeMinGroupChannels channels (in shown order), up to kHomeMaxGroupRows.
[[nodiscard]] HomeModel buildHomeModel(const HomeInputs &in);

}  // namespace solvane

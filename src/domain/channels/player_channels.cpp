/*
 * Holds a shared list of channels behind lookups by position and by key, treating a missing list
 * as an empty one.
 */
#include "domain/channels/player_channels.h"

namespace solvane {

PlayerChannels::PlayerChannels(std::shared_ptr<const MergedChannelList> list) : list_(std::move(list)) {}

PlayerChannels PlayerChannels::of(MergedChannelPtr channel) {
  if (!channel) return {};
  return PlayerChannels(std::make_shared<const MergedChannelList>(MergedChannelList{std::move(channel)}));
}

const MergedChannelList &PlayerChannels::list() const {
  // Static, so the returned reference stays valid when there is no list to refer to.
  static const MergedChannelList none;
  return list_ ? *list_ : none;
}

MergedChannelPtr PlayerChannels::at(int index) const {
  const MergedChannelList &l = list();
  return index < 0 || index >= static_cast<int>(l.size()) ? nullptr : l[static_cast<std::size_t>(index)];
}

int PlayerChannels::indexOf(const QString &key) const {
  const MergedChannelList &l = list();
  for (std::size_t i = 0; i < l.size(); ++i) {
    // Null entries are skipped; the first match wins.
    if (l[i] && l[i]->key == key) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace solvane

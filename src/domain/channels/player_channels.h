#pragma once

#include "data/channels/channel_merge.h"

#include <QMetaType>
#include <QObject>

#include <memory>

namespace solvane {

// The channels a screen hands to the player page: one shared, immutable list
// that QML passes on as it is (it reads only `count`), so the player zaps
// over the very channels, links and request headers included, the screen
// showed.
class PlayerChannels {
  Q_GADGET
  Q_PROPERTY(int count READ count CONSTANT)

 public:
  PlayerChannels() = default;
  // A null list is an empty one.
  explicit PlayerChannels(std::shared_ptr<const MergedChannelList> list);
  // A list of the one channel; empty for null.
  [[nodiscard]] static PlayerChannels of(MergedChannelPtr channel);

  [[nodiscard]] const MergedChannelList &list() const;
  [[nodiscard]] int count() const { return static_cast<int>(list().size()); }
  // Null outside the list.
  [[nodiscard]] MergedChannelPtr at(int index) const;
  // The position of the channel with this key; -1 when the list has none.
  Q_INVOKABLE [[nodiscard]] int indexOf(const QString &key) const;

  // The same list, not an equal one.
  [[nodiscard]] bool operator==(const PlayerChannels &other) const { return list_ == other.list_; }

 private:
  std::shared_ptr<const MergedChannelList> list_;
};

}  // namespace solvane

Q_DECLARE_METATYPE(solvane::PlayerChannels)

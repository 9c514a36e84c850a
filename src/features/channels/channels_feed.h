#pragma once

#include "data/health/channel_merge.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace solvane {

// What the channels tab shows of the provider graph and of other features.
struct ChannelsTabData {
  bool loaded = false;  // the channel list has a value
  std::shared_ptr<const MergedChannelList> channels;  // after the quality filter
  std::size_t mergedCount = 0;                        // before it
  bool refreshing = false;                            // a source refresh runs
  std::optional<int> scanChecked, scanTotal;          // set while a health scan runs
  bool showAdultLock = false;
};

// The tab's inputs. The installed feed reaches the program's providers;
// tests install fakes. `changed` is called after any input changed.
class ChannelsTabFeed {
 public:
  virtual ~ChannelsTabFeed() = default;
  [[nodiscard]] virtual ChannelsTabData data() { return {}; }
  virtual void attach(std::function<void()> changed) { (void)changed; }
  // The parental lock badge of a card.
  [[nodiscard]] virtual bool isMarked(const MergedChannel &channel) {
    (void)channel;
    return false;
  }
  // The title of the channel's current programme, or "".
  [[nodiscard]] virtual QString currentProgramme(const MergedChannel &channel) {
    (void)channel;
    return {};
  }
  // The adult section's entry of the group chips and list.
  virtual void openAdultSection() {}

  // A new feed per tab; the factory can be replaced (null restores the default).
  static std::unique_ptr<ChannelsTabFeed> create();
  static void installFactory(std::function<std::unique_ptr<ChannelsTabFeed>()> factory);
};

}  // namespace solvane

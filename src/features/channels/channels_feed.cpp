/*
 * Decides which feed create() gives: the installed factory's, or else the base class, whose
 * methods report nothing loaded and do nothing when called.
 */
#include "features/channels/channels_feed.h"

namespace solvane {

namespace {
std::function<std::unique_ptr<ChannelsTabFeed>()> &factory() {
  static std::function<std::unique_ptr<ChannelsTabFeed>()> f;
  return f;
}
}  // namespace

std::unique_ptr<ChannelsTabFeed> ChannelsTabFeed::create() {
  if (factory()) return factory()();
  return std::make_unique<ChannelsTabFeed>();
}

void ChannelsTabFeed::installFactory(std::function<std::unique_ptr<ChannelsTabFeed>()> f) {
  factory() = std::move(f);
}

}  // namespace solvane

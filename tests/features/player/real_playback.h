#pragma once

// A real player that shows and sounds nothing, under the playback rules, with
// the rest of the program faked.

#include "domain/player/channel_playback.h"
#include "domain/player/playback_timers.h"
#include "features/player/fake_parts.h"
#include "media/mpv_player.h"

#include <memory>

namespace solvane::test {

inline PlayerOptions headlessOptions() {
  PlayerOptions o;
  o.videoOutput = QStringLiteral("null");
  o.audioOutput = QStringLiteral("null");
  return o;
}

struct RealPlayback {
  RealPlayback(const MergedChannelList &list, int index)
      : playback(ChannelPlayback::Parts{&player, services, finder, &captions, &timers, &texts}, list, index) {
  }

  MpvPlayer player{headlessOptions()};
  QtTimerFactory timers;
  std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
  std::shared_ptr<FakeFinder> finder = std::make_shared<FakeFinder>();
  FakeCaptions captions;
  Texts texts;
  ChannelPlayback playback;
};

}  // namespace solvane::test

#pragma once

// The values the player's views show, as QML value types: `playbackStatus`,
// `playingChannel`, `overlayState` and `inputState`.

#include "domain/player/channel_playback.h"
#include "domain/player/player_input.h"
#include "domain/player/playing_channel.h"

#include <QtQml/qqmlregistration.h>

namespace solvane {

struct PlaybackStatusForeign {
  Q_GADGET
  QML_FOREIGN(solvane::PlaybackStatus)
  QML_VALUE_TYPE(playbackStatus)
};

struct PlayingChannelForeign {
  Q_GADGET
  QML_FOREIGN(solvane::PlayingChannel)
  QML_VALUE_TYPE(playingChannel)
};

struct OverlayStateForeign {
  Q_GADGET
  QML_FOREIGN(solvane::OverlayState)
  QML_VALUE_TYPE(overlayState)
};

struct InputStateForeign {
  Q_GADGET
  QML_FOREIGN(solvane::InputState)
  QML_VALUE_TYPE(inputState)
};

}  // namespace solvane

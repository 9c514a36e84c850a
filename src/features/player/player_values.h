#pragma once

// The player's published values as QML value types: `playbackStatus`,
// `overlayState` and `inputState`.

#include "domain/player/channel_playback.h"
#include "domain/player/player_input.h"

#include <QtQml/qqmlregistration.h>

namespace solvane {

struct PlaybackStatusForeign {
  Q_GADGET
  QML_FOREIGN(solvane::PlaybackStatus)
  QML_VALUE_TYPE(playbackStatus)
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

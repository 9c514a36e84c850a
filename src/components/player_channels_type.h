#pragma once

// The channel list a screen hands to the player page, as QML's value type
// `playerChannels`.

#include "domain/channels/player_channels.h"

#include <QtQml/qqmlregistration.h>

namespace solvane {

struct PlayerChannelsForeign {
  Q_GADGET
  QML_FOREIGN(solvane::PlayerChannels)
  QML_VALUE_TYPE(playerChannels)
};

}  // namespace solvane

#pragma once

#include "data/channels/channel_merge.h"

#include <QVariantMap>

namespace solvane {

// A merged channel as QML sees it: name, key, logo, first link's address.
QVariantMap channelToVariant(const MergedChannel &channel);

}  // namespace solvane

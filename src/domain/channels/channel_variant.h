#pragma once

#include "data/channels/channel_merge.h"

#include <QVariantMap>

namespace solvane {

// A merged channel as QML draws it (key, name, logo) for the sheets and
// tiles; "channel" holds the shared channel for the controllers those hand it
// back to. The player takes PlayerChannels instead.
QVariantMap channelToVariant(const MergedChannelPtr &channel);

}  // namespace solvane

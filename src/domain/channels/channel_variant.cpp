/*
 * Packs a channel into a map for QML; a null channel gives an empty map, a missing logo an empty
 * string.
 */
#include "domain/channels/channel_variant.h"

namespace solvane {

QVariantMap channelToVariant(const MergedChannelPtr &channel) {
  if (!channel) return {};
  return {{"key", channel->key},
          {"name", channel->name},
          {"logo", channel->logo.value_or(QString())},
          {"channel", QVariant::fromValue(channel)}};
}

}  // namespace solvane

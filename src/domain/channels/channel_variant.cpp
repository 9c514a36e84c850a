#include "domain/channels/channel_variant.h"

#include <memory>

namespace solvane {

QVariantMap channelToVariant(const MergedChannel &channel) {
  return {{"key", channel.key},
          {"name", channel.name},
          {"logo", channel.logo.value_or(QString())},
          {"url", channel.links.front().channel->url},
          // The whole channel (links and their request headers) for the player.
          {"channel", QVariant::fromValue(std::make_shared<const MergedChannel>(channel))}};
}

}  // namespace solvane

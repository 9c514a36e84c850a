#pragma once

// The multiview page pushed over the root application of the player's
// loopback world.

#include "components/shared_pages.h"
#include "domain/channels/channel_variant.h"
#include "domain/channels/player_channels.h"
#include "features/player/gui/player_world.h"

#include <QVariantMap>

namespace solvane::test {

class MultiviewWorld : public PlayerWorld {
 public:
  using PlayerWorld::PlayerWorld;

  // Opens the page as the channels tab does, its first channel in tile 0.
  QQuickItem *open() {
    auto *tab = channelsTab();
    PlayerChannels list;
    QMetaObject::invokeMethod(tab->property("controller").value<QObject *>(), "playerChannels",
                              Q_RETURN_ARG(solvane::PlayerChannels, list));
    channels.clear();
    for (const MergedChannelPtr &c : list.list()) channels.append(channelToVariant(c));
    auto *pages = view.engine()->singletonInstance<SharedPages *>(qmlTypeId("Solvane", 1, 0, "SharedPages"));
    pages->open(SharedPages::Multiview, nullptr, {{QStringLiteral("channel"), channels.value(0)}});
    return item("multiviewScreen");
  }
  [[nodiscard]] QObject *controller() const {
    QQuickItem *page = item("multiviewScreen");
    return page ? page->property("controller").value<QObject *>() : nullptr;
  }

  QVariantList channels;
};

}  // namespace solvane::test

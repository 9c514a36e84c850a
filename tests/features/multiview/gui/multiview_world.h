#pragma once

// The multiview page pushed over the root application of the player's
// loopback world.

#include "components/page_stack.h"
#include "domain/channels/channel_variant.h"
#include "domain/channels/player_channels.h"
#include "features/player/gui/player_world.h"

#include <QQmlComponent>
#include <QVariantMap>

namespace solvane::test {

class MultiviewWorld : public PlayerWorld {
 public:
  using PlayerWorld::PlayerWorld;

  // Pushes the page from the channels tab with its first channel in tile 0.
  QQuickItem *open() {
    auto *tab = channelsTab();
    PlayerChannels list;
    QMetaObject::invokeMethod(tab->property("controller").value<QObject *>(), "playerChannels",
                              Q_RETURN_ARG(solvane::PlayerChannels, list));
    channels.clear();
    for (const MergedChannelPtr &c : list.list()) channels.append(channelToVariant(c));
    auto *component = tab->property("multiviewPage").value<QQmlComponent *>();
    auto *pages = view.engine()->singletonInstance<PageStack *>(qmlTypeId("Solvane", 1, 0, "PageStack"));
    pages->push(QVariant::fromValue<QObject *>(component), {{QStringLiteral("channel"), channels.value(0)}});
    return item("multiviewScreen");
  }
  [[nodiscard]] QObject *controller() const {
    QQuickItem *page = item("multiviewScreen");
    return page ? page->property("controller").value<QObject *>() : nullptr;
  }

  QVariantList channels;
};

}  // namespace solvane::test

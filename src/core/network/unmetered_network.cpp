/*
 * Asks Qt's network information about the current connection and turns the answer into a yes or
 * no. The rule reads its facts through the virtual connection(), so a subclass can supply others
 * and keep the rule.
 */
#include "core/network/unmetered_network.h"

#include "core/app_log.h"

namespace solvane {

bool NetworkKind::isOnUnmeteredNetwork() const {
  const ConnectionFacts facts = connection();
  if (facts.metered) return false;
  return facts.medium != QNetworkInformation::TransportMedium::Cellular &&
         facts.medium != QNetworkInformation::TransportMedium::Bluetooth;
}

ConnectionFacts NetworkKind::connection() const {
  using Feature = QNetworkInformation::Feature;
  ConnectionFacts facts;
  try {
    // A loaded backend is kept for later calls. One that knows the medium is preferred to one that
    // knows metering.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(Feature::TransportMedium))
      (void)QNetworkInformation::loadBackendByFeatures(Feature::Metered);
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info) return facts;
    // An unsupported feature keeps its default, which counts as unmetered.
    if (info->supports(Feature::Metered)) facts.metered = info->isMetered();
    if (info->supports(Feature::TransportMedium)) facts.medium = info->transportMedium();
  } catch (...) {
    logSwallowed("network kind");
  }
  return facts;
}

std::shared_ptr<NetworkKind> systemNetworkKind() { return std::make_shared<NetworkKind>(); }

}  // namespace solvane

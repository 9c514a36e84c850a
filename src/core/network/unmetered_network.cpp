#include "core/network/unmetered_network.h"

#include <QNetworkInformation>

#include "core/app_log.h"

namespace solvane {

bool NetworkKind::isOnUnmeteredNetwork() const {
  try {
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium))
      return false;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::TransportMedium)) return false;
    const auto medium = info->transportMedium();
    return medium == QNetworkInformation::TransportMedium::WiFi ||
           medium == QNetworkInformation::TransportMedium::Ethernet;
  } catch (...) {
    logSwallowed("network kind");
    return false;
  }
}

std::shared_ptr<NetworkKind> systemNetworkKind() { return std::make_shared<NetworkKind>(); }

}  // namespace solvane

#include "services.h"

#include "core/app_log.h"

#include <QNetworkInformation>

#include <functional>
#include <utility>
#include <vector>

namespace solvane::host {
namespace {

struct Service {
  QString name;
  std::function<void()> start;
};

const std::vector<Service> &services() {
  static const std::vector<Service> all = {
      // The connection type behind the Wi-Fi-or-Ethernet-only rules.
      {QStringLiteral("connectivity"), [] { (void)QNetworkInformation::loadDefaultBackend(); }},
      // libmpv is linked by the application library; its video output draws
      // through the OpenGL scene graph that prepareProcess() selects.
      {QStringLiteral("video support"), [] {}},
      // A desktop program asks for no permissions.
      {QStringLiteral("permissions"), [] {}},
      // Addresses and other programs open through Qt's desktop services.
      {QStringLiteral("url launching"), [] {}},
      {QStringLiteral("sharing"), [] {}},
      // The player's view item and the window's full screen.
      {QStringLiteral("video output"), [] {}},
  };
  return all;
}

}  // namespace

QStringList serviceNames() {
  QStringList names;
  for (const Service &s : services()) names << s.name;
  return names;
}

void startServices() {
  for (const Service &s : services()) {
    s.start();
    AppLog::write(QStringLiteral("host: service ") + s.name);
  }
}

}  // namespace solvane::host

#pragma once

// Whether the current connection may carry background downloads: the rule
// behind the settings that run them on unmetered networks only.

#include <QNetworkInformation>

#include <memory>

namespace solvane {

// What the system says about the current connection.
struct ConnectionFacts {
  bool metered = false;
  QNetworkInformation::TransportMedium medium = QNetworkInformation::TransportMedium::Unknown;
};

class NetworkKind {
 public:
  virtual ~NetworkKind() = default;
  // False only when the system says the connection is metered or mobile
  // (cellular, Bluetooth); true when it cannot tell (no backend, unknown
  // medium), as on a wired desktop without a network manager.
  // User-interface thread.
  [[nodiscard]] virtual bool isOnUnmeteredNetwork() const;

 protected:
  // The platform's answer; all unknown when it has none.
  [[nodiscard]] virtual ConnectionFacts connection() const;
};

// The platform's answer.
[[nodiscard]] std::shared_ptr<NetworkKind> systemNetworkKind();

}  // namespace solvane

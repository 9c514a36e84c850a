#pragma once

// Whether the current connection is Wi-Fi or Ethernet: the rule behind the
// settings that run background downloads on unmetered networks only.

#include <memory>

namespace solvane {

class NetworkKind {
 public:
  virtual ~NetworkKind() = default;
  // True when the connection includes Wi-Fi or Ethernet; false otherwise and
  // on any failure (no backend, unknown medium). User-interface thread.
  [[nodiscard]] virtual bool isOnUnmeteredNetwork() const;
};

// The platform's answer.
[[nodiscard]] std::shared_ptr<NetworkKind> systemNetworkKind();

}  // namespace solvane

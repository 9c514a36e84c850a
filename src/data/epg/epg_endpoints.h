#pragma once

// The outside hosts the guide reaches on its own, in one place. Tests point
// them at the loopback server.

#include <QString>

#include <optional>

namespace solvane {

struct EpgEndpoints {
  // Host (with port when not the default) of the public guide site whose
  // per-country files are recognised in announced addresses.
  QString guideSiteHost;
  // The site's Israel file, fetched first when any source has Israeli channels.
  QString israelGuideUrl;
};

[[nodiscard]] const EpgEndpoints &epgEndpoints();
// Replaces the endpoints until called again with none.
void overrideEpgEndpoints(std::optional<EpgEndpoints> endpoints);

}  // namespace solvane

#pragma once

#include "data/health/health_status.h"

#include <QString>

#include <optional>

namespace solvane {

class AppLocalizations;

// The name of a link status on the health screens and the player's settings
// sheet; none names a link that was never checked.
[[nodiscard]] QString healthStatusLabel(const AppLocalizations &l10n, std::optional<HealthStatus> status);

// The subtitle of a hidden channel: its best link's status and its link count.
[[nodiscard]] QString hiddenChannelSubtitle(const AppLocalizations &l10n, std::optional<HealthStatus> status,
                                            int links);

}  // namespace solvane

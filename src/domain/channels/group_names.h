#pragma once

#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace solvane {

// The name of a category key in the user's language: "All" for none, "Other"
// for the empty key, a known category (trimmed, any case) by its table name,
// any other key unchanged.
[[nodiscard]] QString groupDisplayName(const AppLocalizations &l10n, const std::optional<QString> &key);

}  // namespace solvane

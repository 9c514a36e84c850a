#pragma once

#include "data/db/rows.h"

#include <QString>

#include <optional>

namespace solvane {

// The country code of a playlist row: the two letters after a dot at the end
// of the tvg id or just before its "@" (any case, upper-cased); otherwise the
// country attribute, trimmed and upper-cased, when exactly two characters.
[[nodiscard]] std::optional<QString> channelCountry(const Channel &row);

}  // namespace solvane

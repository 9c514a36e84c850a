#pragma once

// Programme times on the player's overlays: local 24-hour hours and minutes
// in the interface language's pattern, Western digits.

#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QString>

namespace solvane {

[[nodiscard]] QString hmText(Language language, const QDateTime &time);
// Two times joined by an en dash.
[[nodiscard]] QString timeRangeText(Language language, const QDateTime &start, const QDateTime &stop);

}  // namespace solvane

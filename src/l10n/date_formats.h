#pragma once

// Local dates and times in the interface language's own patterns, from ICU
// skeletons ("Hm", "MMMEd", "yMd"), with Western digits as every other number
// on screen.

#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QString>

namespace solvane {

[[nodiscard]] QString formatSkeleton(Language language, const char16_t *skeleton, const QDateTime &t);
// Hours and minutes ("Hm").
[[nodiscard]] QString hmText(Language language, const QDateTime &time);
// Two times joined by an en dash.
[[nodiscard]] QString timeRangeText(Language language, const QDateTime &start, const QDateTime &stop);

}  // namespace solvane

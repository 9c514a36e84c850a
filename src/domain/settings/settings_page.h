#pragma once

// The rules of the settings page that are not drawing: option lists of the
// drop-downs and the check of a guide address typed by the user.

#include <QList>
#include <QString>

namespace solvane {

inline const QList<int> kTimeshiftChoices{15, 30, 60, 90};
inline const QList<int> kConcurrencyChoices{8, 16, 32, 48, 64};
inline const QList<int> kMinQualityChoices{0, 480, 720, 1080};
inline const QList<int> kMaxLoadChoices{2500, 5000, 8000};

// `fixed` plus `current`, without duplicates, ascending: a stored value that
// is not among the fixed choices (from a backup) is still offered.
[[nodiscard]] QList<int> choicesWith(const QList<int> &fixed, int current);

// A guide address: http or https (any letter case) with a host, after
// trimming the surrounding white space.
[[nodiscard]] bool isGuideUrl(const QString &text);

}  // namespace solvane

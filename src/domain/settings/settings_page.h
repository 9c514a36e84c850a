#pragma once

// The rules of the settings page that are not drawing: a drop-down's options
// and the check of a guide address typed by the user.

#include <QList>
#include <QString>

namespace solvane {

// `fixed` plus `current`, without duplicates, ascending: a stored value that
// is not among the fixed choices (from a backup) is still offered.
[[nodiscard]] QList<int> choicesWith(const QList<int> &fixed, int current);

// A guide address: http or https (any letter case) with a host, after
// trimming the surrounding white space.
[[nodiscard]] bool isGuideUrl(const QString &text);

}  // namespace solvane

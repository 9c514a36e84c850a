#pragma once

#include <QString>

namespace solvane {

// The trimmed text is an http(s) address with a host: what the add dialog
// accepts as a link.
[[nodiscard]] bool isSourceLink(const QString &text);

}  // namespace solvane

#pragma once

#include <QString>

#include <optional>

namespace solvane {

// Removes what the recogniser says for noise: bracketed stretches
// ("[Music]", "(applause)"), the stock phrases it hears in silence ("Thank
// you.", "Please subscribe.") and repeated sentences. None when nothing is left.
[[nodiscard]] std::optional<QString> cleanCaption(const QString &text);

}  // namespace solvane

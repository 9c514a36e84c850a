#pragma once

// White space as every text rule of the program understands it: ASCII white
// space, the Unicode space separators (no-break space too), next line, the
// line and paragraph separators, and the byte-order mark. QChar::isSpace
// leaves out the mark, and PCRE2's \s without Unicode properties sees only
// ASCII, so the rules use these instead.

#include <QString>
#include <QStringView>

namespace solvane {

[[nodiscard]] constexpr bool isRuleSpace(char16_t c) noexcept {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

[[nodiscard]] inline bool isRuleSpace(QChar c) noexcept { return isRuleSpace(c.unicode()); }

// The same characters for a regular-expression class, without the brackets:
// "[" SOLVANE_RULE_SPACE "]" or "[^" SOLVANE_RULE_SPACE "<>]".
#define SOLVANE_RULE_SPACE \
  R"(\t\n\x{0B}\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})"

// `text` without white space at either end.
[[nodiscard]] QString trimmedRuleSpace(QStringView text);

// `text` with every run of white space made one blank, and trimmed.
[[nodiscard]] QString simplifiedRuleSpace(QStringView text);

}  // namespace solvane

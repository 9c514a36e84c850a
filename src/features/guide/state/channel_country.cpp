/*
 * Derives a row's country code, taking the tvg id before the country attribute. The id's end is
 * tried first, then the position before each "@" from left to right.
 */
#include "features/guide/state/channel_country.h"

namespace solvane {

namespace {

bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// The two letters of ".xx" ending at `end` (exclusive), if there.
std::optional<QString> codeBefore(const QString &id, qsizetype end) {
  // For "one.fr@hd" the end holds no code, but the "@" at 6 finds the dot at 3 and gives "FR".
  if (end < 3 || id.at(end - 3) != u'.') return std::nullopt;
  if (!isAsciiLetter(id.at(end - 2)) || !isAsciiLetter(id.at(end - 1))) return std::nullopt;
  return id.mid(end - 2, 2).toUpper();
}

}  // namespace

std::optional<QString> channelCountry(const Channel &row) {
  if (row.tvgId) {
    const QString &id = *row.tvgId;
    if (auto code = codeBefore(id, id.size())) return code;
    for (qsizetype at = id.indexOf(u'@'); at >= 0; at = id.indexOf(u'@', at + 1)) {
      if (auto code = codeBefore(id, at)) return code;
    }
  }
  if (row.country) {
    const QString trimmed = row.country->trimmed();
    if (trimmed.size() == 2) return trimmed.toUpper();
  }
  return std::nullopt;
}

}  // namespace solvane

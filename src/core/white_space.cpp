/*
 * Trims or collapses white space as isRuleSpace defines it; a text of blanks alone gives an empty
 * string.
 */
#include "core/white_space.h"

namespace solvane {

QString trimmedRuleSpace(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isRuleSpace(text[begin])) ++begin;
  while (end > begin && isRuleSpace(text[end - 1])) --end;
  return text.sliced(begin, end - begin).toString();
}

QString simplifiedRuleSpace(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  QChar *const begin = out.data();
  QChar *at = begin;
  bool pendingBlank = false;
  for (const QChar c : text) {
    if (isRuleSpace(c)) {
      // The blank is written before the next kept character, so runs at either end vanish and the
      // output never outgrows the input.
      pendingBlank = at != begin;
      continue;
    }
    if (pendingBlank) {
      *at++ = u' ';
      pendingBlank = false;
    }
    *at++ = c;
  }
  out.truncate(at - begin);
  return out;
}

}  // namespace solvane

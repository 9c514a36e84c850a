/*
 * Decides which actions a programme's sheet offers at a given moment, and filters and sorts the
 * guide channels for the match dialog. These are plain functions of their arguments, with no
 * state.
 */
#include "domain/guide/guide_sheets.h"

#include <algorithm>

namespace solvane {

ProgramSheetActions programSheetActions(const EpgProgram &programme, const QDateTime &now, bool canCatchup) {
  ProgramSheetActions a;
  // At the exact start second neither catch-up nor a reminder is offered, only recording.
  a.catchup = programme.start < now && canCatchup;
  a.running = programme.stop > now;
  a.record = programme.stop > now;
  a.reminder = programme.start > now;
  return a;
}

std::vector<EpgChannel> matchDialogChannels(const std::vector<EpgChannel> &channels, const QString &search) {
  const QString q = search.trimmed().toLower();
  std::vector<EpgChannel> out;
  for (const EpgChannel &c : channels) {
    // The whole names text is searched, so a match in a later name counts too.
    if (q.isEmpty() || c.names.toLower().contains(q) || c.id.toLower().contains(q)) out.push_back(c);
  }
  // Code-unit order of the whole names text; stable, so equal names keep
  // their stored order.
  std::stable_sort(out.begin(), out.end(),
                   [](const EpgChannel &a, const EpgChannel &b) { return a.names < b.names; });
  return out;
}

QString firstDisplayName(const QString &names) {
  const qsizetype end = names.indexOf(QLatin1Char('\n'));
  // "News\nNews HD" gives "News".
  return end < 0 ? names : names.left(end);
}

}  // namespace solvane

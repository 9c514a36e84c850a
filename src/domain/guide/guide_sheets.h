#pragma once

// What the programme sheet offers for a programme at a moment, and the guide
// channels the match dialog lists for a search text.

#include "data/db/rows.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace solvane {

struct ProgramSheetActions {
  bool catchup = false;   // "Watch from the start" / "Watch programme"
  bool running = false;   // the catch-up label: running rather than ended
  bool record = false;    // "Record this programme"
  bool reminder = false;  // "Remind me" / "Cancel reminder"
};

// `canCatchup`: a link of the channel can replay the programme.
[[nodiscard]] ProgramSheetActions programSheetActions(const EpgProgram &programme, const QDateTime &now,
                                                      bool canCatchup);

// Every guide channel when the trimmed, lower-cased `search` is empty, else
// those whose names or id contain it; sorted by their names text.
[[nodiscard]] std::vector<EpgChannel> matchDialogChannels(const std::vector<EpgChannel> &channels,
                                                          const QString &search);
// The text of `names` before the first line feed.
[[nodiscard]] QString firstDisplayName(const QString &names);

}  // namespace solvane

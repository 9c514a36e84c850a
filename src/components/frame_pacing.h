#pragma once

// When the pictures of one window that asked for a frame are drawn: as soon
// as every playing picture has asked, else once the fastest of them is due
// again; never sooner than one display refresh after the last window frame.
// Times in milliseconds on one clock.

#include <algorithm>

namespace solvane {

struct PaceRound {
  double now = 0;
  double lastServed = -1;    // none yet: below 0
  double roundStart = 0;     // when the first picture of this round asked
  double roundInterval = 0;  // the shortest frame interval of the askers
  double displayInterval = 1000.0 / 60;
  bool everyoneAsked = false;
};

[[nodiscard]] inline double pacedServeTime(const PaceRound &r) {
  const double earliest = r.lastServed < 0 ? r.now : r.lastServed + r.displayInterval;
  const double due = r.everyoneAsked ? earliest : std::max(earliest, r.roundStart + r.roundInterval);
  return std::max(r.now, due);
}

}  // namespace solvane

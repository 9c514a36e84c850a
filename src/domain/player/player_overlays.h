#pragma once

// Layout rules of the player's overlays that depend on state: the zap list's
// size and first scroll offset, programme progress, and when the timeshift
// indicators show.

#include "domain/player/timeshift.h"

#include <QDateTime>

#include <algorithm>

namespace solvane {

inline constexpr int kZapRowHeight = 68;
inline constexpr double kZapPanelWidth = 400;
inline constexpr double kZapNarrowScreen = 600;
inline constexpr double kZapNarrowShare = 0.86;

// The playing channel sits in the fourth row when the list opens.
[[nodiscard]] inline int zapInitialOffset(int currentIndex) {
  return std::max(0, (currentIndex - 3) * kZapRowHeight);
}

[[nodiscard]] inline double zapPanelWidth(double screenWidth) {
  return screenWidth >= kZapNarrowScreen ? kZapPanelWidth : screenWidth * kZapNarrowShare;
}

// Share of a programme run at `now`, 0..1; 0 for one shorter than a second.
[[nodiscard]] inline double programmeProgress(const QDateTime &start, const QDateTime &stop,
                                              const QDateTime &now) {
  const qint64 total = start.secsTo(stop);
  if (total < 1) return 0;
  return std::clamp(static_cast<double>(start.secsTo(now)) / static_cast<double>(total), 0.0, 1.0);
}

// From 3 whole seconds behind the live edge the live tag becomes the
// back-to-live chip and the forward button works.
[[nodiscard]] inline bool behindLive(Micros behind) { return wholeSeconds(behind) >= 3; }
// The timeshift bar needs a window of 20 whole seconds.
[[nodiscard]] inline bool timeshiftBarShown(Micros window) { return wholeSeconds(window) >= 20; }
// The now-and-next panel sits above the timeshift bar when it shows.
[[nodiscard]] inline int nowNextBottom(bool barShown) { return barShown ? 104 : 64; }

}  // namespace solvane

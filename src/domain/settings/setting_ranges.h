#pragma once

// Ranges of integers: those of the settings (setting_table.h) and a source's
// refresh interval.

#include <QtGlobal>

namespace solvane {

struct IntRange {
  qint64 min;
  qint64 max;
};

// A source's refresh interval, in hours.
inline constexpr qint64 kMinRefreshHours = 1;
inline constexpr qint64 kMaxRefreshHours = 24 * 365;

}  // namespace solvane

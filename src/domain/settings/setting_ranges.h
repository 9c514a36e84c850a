#pragma once

// The ranges of the integer settings and of a source's refresh interval.

#include <QString>

#include <optional>

namespace solvane {

struct IntRange {
  qint64 min;
  qint64 max;
};

// The values an integer setting may take; none for a key without a range.
[[nodiscard]] std::optional<IntRange> settingRange(const QString &key);
// `value` held to the key's range.
[[nodiscard]] qint64 clampSetting(const QString &key, qint64 value);

// A source's refresh interval, in hours.
inline constexpr qint64 kMinRefreshHours = 1;
inline constexpr qint64 kMaxRefreshHours = 24 * 365;

}  // namespace solvane

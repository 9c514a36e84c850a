/*
 * Holds integer settings to fixed inclusive limits, looked up by key; a key without limits passes
 * its value through unchanged.
 */
#include "domain/settings/setting_ranges.h"

#include "domain/settings/preference_keys.h"

#include <algorithm>

namespace solvane {

std::optional<IntRange> settingRange(const QString &key) {
  if (key == QLatin1String(prefkeys::kScanConcurrency)) return IntRange{1, 128};
  if (key == QLatin1String(prefkeys::kTimeshiftMinutes)) return IntRange{1, 240};
  if (key == QLatin1String(prefkeys::kMinQualityHeight)) return IntRange{0, 4320};
  if (key == QLatin1String(prefkeys::kMaxLoadMs)) return IntRange{500, 60000};
  return std::nullopt;
}

qint64 clampSetting(const QString &key, qint64 value) {
  const std::optional<IntRange> range = settingRange(key);
  // For scanConcurrency, limited to 1 to 128, a value of 500 becomes 128 and 0 becomes 1.
  return range ? std::clamp(value, range->min, range->max) : value;
}

}  // namespace solvane

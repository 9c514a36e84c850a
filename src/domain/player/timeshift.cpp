/*
 * Stateless timeshift arithmetic on microsecond durations, which are cut to whole seconds for
 * comparing and for text.
 */
#include "domain/player/timeshift.h"

#include <algorithm>
#include <cstdlib>

namespace solvane {

std::int64_t timeshiftBackBytes(int minutes) {
  const std::int64_t bytes = static_cast<std::int64_t>(minutes) * 60 * kTimeshiftBytesPerSecond;
  // One minute gives 30,720,000 bytes and is raised to 32 MiB; 35 minutes give 1,075,200,000 and
  // are cut to 1 GiB.
  return std::clamp(bytes, kTimeshiftMinBackBytes, kTimeshiftMaxBackBytes);
}

BehindWindow behindAndWindow(Micros position, Micros bufferedEnd, int rewindMinutes, Micros liveLead) {
  // Position 95 s, end 100 s and a lead of 2 s give 3 s behind; a lead larger than the gap gives
  // 0.
  const Micros behind = std::max(bufferedEnd - position - liveLead, Micros(0));
  const Micros limit = std::chrono::minutes(rewindMinutes);
  return {behind, bufferedEnd < limit ? bufferedEnd : limit};
}

bool shouldPublish(const BehindWindow &published, const BehindWindow &next) {
  // The difference is taken before truncating, so going from 1.9 s to 2.1 s is not published.
  return std::llabs(wholeSeconds(next.behind - published.behind)) >= 1 ||
         std::llabs(wholeSeconds(next.window - published.window)) >= 5;
}

QString clockText(Micros duration) {
  // Negative durations read as "00:00"; 75 s gives "01:15" and 3,661 s gives "1:01:01".
  const std::int64_t total = std::max<std::int64_t>(wholeSeconds(duration), 0);
  const std::int64_t h = total / 3600;
  const std::int64_t m = total / 60 % 60;
  const std::int64_t s = total % 60;
  const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (h > 0) return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
  return two(m) + QLatin1Char(':') + two(s);
}

QString formatBehind(Micros duration) { return QLatin1Char('-') + clockText(duration); }

}  // namespace solvane

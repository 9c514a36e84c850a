#pragma once

// Timeshift arithmetic: the back-buffer size, the behind and window
// publication rule and the duration texts.

#include <QString>

#include <chrono>
#include <cstdint>

namespace solvane {

using Micros = std::chrono::microseconds;

inline constexpr std::int64_t kTimeshiftBytesPerSecond = 512'000;
inline constexpr std::int64_t kTimeshiftMinBackBytes = 33'554'432;     // 32 MiB
inline constexpr std::int64_t kTimeshiftMaxBackBytes = 1'073'741'824;  // 1 GiB

// Demuxer back-buffer bytes for a rewind setting in minutes.
[[nodiscard]] std::int64_t timeshiftBackBytes(int minutes);

struct BehindWindow {
  Micros behind{0};
  Micros window{0};
};

// The behind and window values of a position and a buffered end under a
// rewind setting; `liveLead` of buffered data ahead of the position still
// counts as live.
[[nodiscard]] BehindWindow behindAndWindow(Micros position, Micros bufferedEnd, int rewindMinutes,
                                           Micros liveLead = Micros(0));
// Whether `next` differs enough from the published values to publish it:
// behind by a whole second or window by five whole seconds.
[[nodiscard]] bool shouldPublish(const BehindWindow &published, const BehindWindow &next);

// Minutes ":" seconds, or hours ":" minutes ":" seconds from one hour on;
// parts truncated.
[[nodiscard]] QString clockText(Micros duration);
// "-" and the clock text.
[[nodiscard]] QString formatBehind(Micros duration);

[[nodiscard]] inline Micros microsFromSeconds(double seconds) {
  return Micros(static_cast<std::int64_t>(seconds * 1e6 + (seconds >= 0 ? 0.5 : -0.5)));
}
[[nodiscard]] inline double secondsOf(Micros d) { return static_cast<double>(d.count()) / 1e6; }
[[nodiscard]] inline std::int64_t wholeSeconds(Micros d) { return d.count() / 1'000'000; }

}  // namespace solvane

/*
 * Keeps a minute clock on a single-shot timer: the constructor reports the time and arms it, and
 * each timeout either reports and moves due_ on or waits out the rest.
 */
#include "domain/guide/minute_ticker.h"

namespace solvane {

std::int64_t nextMinuteBoundary(std::int64_t ms) {
  constexpr std::int64_t minute = 60'000;
  // Division truncates toward zero, so negative times are shifted first: -1 gives -60'000 / 60'000
  // = -1, and the boundary is 0.
  const std::int64_t floor = ms >= 0 ? ms / minute : (ms - minute + 1) / minute;
  return (floor + 1) * minute;
}

MinuteTicker::MinuteTicker(Tick tick, Clock clock, QObject *parent)
    : QObject(parent), tick_(std::move(tick)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
  const std::int64_t now = clock_();
  due_ = nextMinuteBoundary(now);
  tick_(QDateTime::fromMSecsSinceEpoch(now));
  arm();
}

void MinuteTicker::arm() {
  const std::int64_t now = clock_();
  delay_ = std::chrono::milliseconds(std::max<std::int64_t>(due_ - now, 0));
  timer_.start(delay_);
}

void MinuteTicker::fire() {
  const std::int64_t now = clock_();
  if (now < due_) {
    arm();
    return;
  }
  due_ = nextMinuteBoundary(now);
  tick_(QDateTime::fromMSecsSinceEpoch(now));
  arm();
}

}  // namespace solvane

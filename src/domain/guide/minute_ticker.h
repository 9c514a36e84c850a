#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace solvane {

// The next whole minute after `msecsSinceEpoch`, in absolute time, so a
// change of the local offset (daylight saving) cannot skew it.
[[nodiscard]] std::int64_t nextMinuteBoundary(std::int64_t msecsSinceEpoch);

// Emits the local time at once and then at every whole minute. A timer that
// fires before the boundary (coarse timers, a suspended machine waking) is
// armed again for the rest instead of emitting early.
class MinuteTicker : public QObject {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds since the epoch
  using Tick = std::function<void(const QDateTime &)>;

  explicit MinuteTicker(Tick tick, Clock clock = {}, QObject *parent = nullptr);
  // The delay of the armed timer (tests).
  [[nodiscard]] std::chrono::milliseconds pendingDelay() const { return delay_; }

 private:
  void arm();
  void fire();

  Tick tick_;
  Clock clock_;
  QTimer timer_;
  std::int64_t due_ = 0;
  std::chrono::milliseconds delay_{0};
};

}  // namespace solvane

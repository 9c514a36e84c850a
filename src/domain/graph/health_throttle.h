#pragma once

// Holds back health maps so that the channel lists are rebuilt at most once
// per interval: the first map goes out at once, later ones at most every 8 s
// (always the newest), and none while the user scrolls (retried every
// 600 ms). Time is measured on a steady clock, so setting the wall clock
// back cannot stall publications; a wait is never longer than the interval.

#include "data/channels/channel_merge.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace solvane {

// The time source and the one timer of a throttle; replaceable in tests.
class ThrottleClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~ThrottleClock() = default;
  [[nodiscard]] virtual TimePoint now() = 0;
  // Replaces any armed timer.
  virtual void arm(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void disarm() = 0;
  [[nodiscard]] virtual bool armed() const = 0;

  // steady_clock with a single-shot QTimer on the calling thread.
  [[nodiscard]] static std::unique_ptr<ThrottleClock> system();
};

class HealthThrottle {
 public:
  static constexpr std::chrono::milliseconds kInterval{8000};
  static constexpr std::chrono::milliseconds kScrollRetry{600};

  using Publish = std::function<void(std::shared_ptr<const HealthByUrl>)>;

  HealthThrottle(std::unique_ptr<ThrottleClock> clock, std::function<bool()> scrolling, Publish publish);
  ~HealthThrottle();
  HealthThrottle(const HealthThrottle &) = delete;
  HealthThrottle &operator=(const HealthThrottle &) = delete;

  // A new full list of health rows; it replaces any map not yet published.
  void offer(const std::vector<StreamHealthData> &rows);
  // Stops the timer and publishes nothing more.
  void close();

 private:
  void publishNow();

  std::unique_ptr<ThrottleClock> clock_;
  std::function<bool()> scrolling_;
  Publish publish_;
  std::shared_ptr<const HealthByUrl> pending_;
  std::optional<ThrottleClock::TimePoint> lastPublished_;
  bool closed_ = false;
};

// The clock that healthProvider's throttle uses; null restores the system
// clock. For tests.
void setHealthClockFactory(std::function<std::unique_ptr<ThrottleClock>()> factory);
[[nodiscard]] std::unique_ptr<ThrottleClock> makeHealthClock();

}  // namespace solvane

#pragma once

#include "domain/graph/health_throttle.h"

#include <chrono>
#include <functional>

namespace solvane::test {

// Time moves only when the test says so; the one timer fires on advance().
class FakeClock final : public ThrottleClock {
 public:
  TimePoint now() override { return now_; }
  void arm(std::chrono::milliseconds delay, std::function<void()> fire) override {
    armedAt_ = elapsed_;
    due_ = elapsed_ + delay;
    fire_ = std::move(fire);
  }
  void disarm() override { fire_ = nullptr; }
  bool armed() const override { return fire_ != nullptr; }

  // Moves the clock and the timer's time forward, firing a due timer.
  void advance(std::chrono::milliseconds d) {
    const auto target = elapsed_ + d;
    while (fire_ && due_ <= target) {
      now_ += due_ - elapsed_;
      elapsed_ = due_;
      auto f = std::move(fire_);
      fire_ = nullptr;
      f();
    }
    now_ += target - elapsed_;
    elapsed_ = target;
  }
  // Only what now() answers jumps; armed timers keep their delays.
  void jump(std::chrono::milliseconds d) { now_ += d; }
  [[nodiscard]] std::chrono::milliseconds timerDelay() const { return due_ - armedAt_; }
  [[nodiscard]] std::chrono::milliseconds elapsed() const { return elapsed_; }

 private:
  TimePoint now_{std::chrono::hours(1000)};
  std::chrono::milliseconds elapsed_{0}, armedAt_{0}, due_{0};
  std::function<void()> fire_;
};

}  // namespace solvane::test

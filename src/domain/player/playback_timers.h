#pragma once

// The player page's timers behind an interface, so the failover rules can be
// tested with timers that the test fires by hand.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace solvane {

// One cancellable timer; arming it cancels its previous instance.
class PlaybackTimer {
 public:
  virtual ~PlaybackTimer() = default;
  virtual void arm(std::chrono::milliseconds interval, std::function<void()> onExpiry) = 0;
  virtual void cancel() = 0;
  [[nodiscard]] virtual bool active() const = 0;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  [[nodiscard]] virtual std::unique_ptr<PlaybackTimer> oneShot() = 0;
  [[nodiscard]] virtual std::unique_ptr<PlaybackTimer> periodic() = 0;
};

// Qt timers on the current thread.
class QtTimerFactory : public TimerFactory {
 public:
  std::unique_ptr<PlaybackTimer> oneShot() override { return std::make_unique<Timer>(true); }
  std::unique_ptr<PlaybackTimer> periodic() override { return std::make_unique<Timer>(false); }

 private:
  class Timer : public PlaybackTimer {
   public:
    explicit Timer(bool singleShot) {
      timer_.setSingleShot(singleShot);
      timer_.setTimerType(Qt::PreciseTimer);
      QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onExpiry_) onExpiry_();
      });
    }
    void arm(std::chrono::milliseconds interval, std::function<void()> onExpiry) override {
      timer_.stop();
      onExpiry_ = std::move(onExpiry);
      timer_.start(interval);
    }
    void cancel() override { timer_.stop(); }
    [[nodiscard]] bool active() const override { return timer_.isActive(); }

   private:
    QTimer timer_;
    std::function<void()> onExpiry_;
  };
};

}  // namespace solvane

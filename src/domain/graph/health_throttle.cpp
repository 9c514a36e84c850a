#include "domain/graph/health_throttle.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace solvane {
namespace {

class SystemClock final : public ThrottleClock {
 public:
  SystemClock() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto fire = std::move(fire_);
      fire_ = nullptr;
      if (fire) fire();
    });
  }
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void arm(std::chrono::milliseconds delay, std::function<void()> fire) override {
    fire_ = std::move(fire);
    timer_.start(delay);
  }
  void disarm() override {
    timer_.stop();
    fire_ = nullptr;
  }
  bool armed() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> fire_;
};

std::function<std::unique_ptr<ThrottleClock>()> &clockFactory() {
  static std::function<std::unique_ptr<ThrottleClock>()> factory;
  return factory;
}

}  // namespace

std::unique_ptr<ThrottleClock> ThrottleClock::system() { return std::make_unique<SystemClock>(); }

void setHealthClockFactory(std::function<std::unique_ptr<ThrottleClock>()> factory) {
  clockFactory() = std::move(factory);
}

std::unique_ptr<ThrottleClock> makeHealthClock() {
  return clockFactory() ? clockFactory()() : ThrottleClock::system();
}

HealthThrottle::HealthThrottle(std::unique_ptr<ThrottleClock> clock, std::function<bool()> scrolling,
                               Publish publish)
    : clock_(std::move(clock)), scrolling_(std::move(scrolling)), publish_(std::move(publish)) {}

HealthThrottle::~HealthThrottle() { close(); }

void HealthThrottle::offer(const std::vector<StreamHealthData> &rows) {
  if (closed_) return;
  auto map = std::make_shared<HealthByUrl>();
  map->reserve(static_cast<qsizetype>(rows.size()));
  for (const StreamHealthData &row : rows) map->insert(row.url, row);
  pending_ = std::move(map);
  if (clock_->armed()) return;  // that timer publishes the newest map
  if (!lastPublished_) {
    publishNow();
    return;
  }
  const auto elapsed = clock_->now() - *lastPublished_;
  // A negative elapsed time cannot come from a steady clock; clamping keeps
  // any clock from delaying a publication beyond one interval.
  if (elapsed >= kInterval) {
    publishNow();
    return;
  }
  const auto rest = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(kInterval - elapsed),
                               std::chrono::milliseconds(0), kInterval);
  clock_->arm(rest, [this] { publishNow(); });
}

void HealthThrottle::publishNow() {
  clock_->disarm();
  if (!pending_ || closed_) return;
  if (scrolling_ && scrolling_()) {
    clock_->arm(kScrollRetry, [this] { publishNow(); });
    return;
  }
  auto map = std::move(pending_);
  pending_ = nullptr;
  lastPublished_ = clock_->now();
  publish_(std::move(map));
}

void HealthThrottle::close() {
  closed_ = true;
  clock_->disarm();
}

}  // namespace solvane

#include "domain/graph/health_throttle.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <utility>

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

void HealthThrottle::offer(std::shared_ptr<const std::vector<StreamHealthData>> rows) {
  if (closed_ || !rows) return;
  std::shared_ptr<const HealthByUrl> map = lastRows_ ? mapFromLast(*rows) : nullptr;
  if (!map) {
    auto fresh = std::make_shared<HealthByUrl>();
    fresh->reserve(static_cast<qsizetype>(rows->size()));
    for (const StreamHealthData &row : *rows) fresh->insert(row.url, row);
    if (lastRows_) noteMovedRows(*rows, *fresh);
    map = std::move(fresh);
  }
  lastRows_ = std::move(rows);
  lastMap_ = map;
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

namespace {
// An unchanged row of the watch shares its texts with the last list's row.
bool sameUrl(const QString &a, const QString &b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
}  // namespace

std::shared_ptr<const HealthByUrl> HealthThrottle::mapFromLast(const std::vector<StreamHealthData> &rows) {
  const std::vector<StreamHealthData> &was = *lastRows_;
  if (rows.size() != was.size()) return nullptr;
  std::vector<const StreamHealthData *> edits;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!sameUrl(rows[i].url, was[i].url)) return nullptr;
    if (!(rows[i] == was[i])) edits.push_back(&rows[i]);
  }
  if (edits.empty()) return lastMap_;
  auto map = std::make_shared<HealthByUrl>(*lastMap_);
  for (const StreamHealthData *row : edits) {
    map->insert(row->url, *row);
    if (!allChanged_) changed_.insert(row->url);
  }
  return map;
}

void HealthThrottle::noteMovedRows(const std::vector<StreamHealthData> &rows, const HealthByUrl &map) {
  if (allChanged_) return;
  for (const StreamHealthData &row : rows) {
    const auto it = lastMap_->constFind(row.url);
    if (it == lastMap_->cend() || !(*it == row)) changed_.insert(row.url);
  }
  for (const StreamHealthData &row : *lastRows_) {
    if (!map.contains(row.url)) changed_.insert(row.url);
  }
}

void HealthThrottle::publishNow() {
  clock_->disarm();
  if (!pending_ || closed_) return;
  if (scrolling_ && scrolling_()) {
    clock_->arm(kScrollRetry, [this] { publishNow(); });
    return;
  }
  auto publication = std::make_shared<HealthPublication>();
  publication->byUrl = std::move(pending_);
  pending_ = nullptr;
  publication->changes.all = allChanged_;
  publication->changes.since = published_;
  publication->changes.urls = std::exchange(changed_, {});
  allChanged_ = false;
  published_ = publication->byUrl;
  lastPublished_ = clock_->now();
  publish_(std::move(publication));
}

void HealthThrottle::close() {
  closed_ = true;
  clock_->disarm();
}

}  // namespace solvane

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

// One published health map with what changed since the one published
// before it.
struct HealthPublication {
  std::shared_ptr<const HealthByUrl> byUrl;  // never null
  HealthChanges changes;

  // A map that tells nothing of its predecessor: every record counts as changed.
  [[nodiscard]] static HealthPublication whole(std::shared_ptr<const HealthByUrl> map) {
    return HealthPublication{std::move(map), HealthChanges{}};
  }
};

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

  using Publish = std::function<void(std::shared_ptr<const HealthPublication>)>;

  HealthThrottle(std::unique_ptr<ThrottleClock> clock, std::function<bool()> scrolling, Publish publish);
  ~HealthThrottle();
  HealthThrottle(const HealthThrottle &) = delete;
  HealthThrottle &operator=(const HealthThrottle &) = delete;

  // A new full list of health rows; it replaces any map not yet published.
  // Its changes are found against the list offered before: row by row while
  // both lists hold the same addresses in the same places (the database's
  // watch reads them in one order, new rows last), by address otherwise.
  // The last map is edited, in place until it is published, so a burst of
  // offers between two publications builds at most one new map.
  void offer(std::shared_ptr<const std::vector<HealthRecord>> rows);
  // Stops the timer and publishes nothing more.
  void close();

 private:
  void publishNow();
  // Brings the last map up to `rows`, noting the addresses that changed
  // (addresses are unique: the table's key).
  void applyRows(const std::vector<HealthRecord> &rows);
  // The last map, copied first when it was published.
  HealthByUrl &writableMap();
  void note(const QString &url);

  std::unique_ptr<ThrottleClock> clock_;
  std::function<bool()> scrolling_;
  Publish publish_;
  std::shared_ptr<const HealthByUrl> pending_;
  // The last list offered and its map, which the next one is compared with.
  std::shared_ptr<const std::vector<HealthRecord>> lastRows_;
  std::shared_ptr<const HealthByUrl> lastMap_;
  // lastMap_ while no publication holds it: offers until the next
  // publication edit it in place instead of copying it.
  std::shared_ptr<HealthByUrl> editable_;
  // Since the last publication; all until the first one.
  std::weak_ptr<const HealthByUrl> published_;
  QSet<QString> changed_;
  bool allChanged_ = true;
  std::optional<ThrottleClock::TimePoint> lastPublished_;
  bool closed_ = false;
};

// The clock that healthProvider's throttle uses; null restores the system
// clock. For tests.
void setHealthClockFactory(std::function<std::unique_ptr<ThrottleClock>()> factory);
[[nodiscard]] std::unique_ptr<ThrottleClock> makeHealthClock();

}  // namespace solvane

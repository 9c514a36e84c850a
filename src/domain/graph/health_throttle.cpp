/*
 * Turns successive full lists of health rows into publications of an address-to-record map, spaced
 * by a timer. offer() brings the last map up to date and notes changed addresses, then either
 * calls publishNow() or arms the clock to call it later. Publishing hands over the map with the
 * noted changes and drops the editable handle, so the next change starts on a copy. The clock runs
 * on a Qt timer unless a factory supplies another, and it holds one callback at a time.
 */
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
      // Moved out before the call because the callback may arm() again, which assigns fire_ and
      // would otherwise replace the function while it runs.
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

// An armed callback captures this, so the timer must not outlive the throttle.
HealthThrottle::~HealthThrottle() { close(); }

void HealthThrottle::offer(std::shared_ptr<const std::vector<HealthRecord>> rows) {
  if (closed_ || !rows) return;
  // The first list needs no comparison: allChanged_ is still true, so its publication marks every
  // record as changed.
  if (!lastRows_) {
    auto fresh = std::make_shared<HealthByUrl>();
    fresh->reserve(static_cast<qsizetype>(rows->size()));
    for (const auto &row : *rows) fresh->insert(row->url, row);
    editable_ = fresh;
    lastMap_ = std::move(fresh);
  } else {
    applyRows(*rows);
  }
  lastRows_ = std::move(rows);
  pending_ = lastMap_;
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
  // Rounded up so the timer cannot fire before the interval is over: 5200 ms after a publication
  // the wait is 2800 ms, and 2799.5 ms left also becomes 2800.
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

HealthByUrl &HealthThrottle::writableMap() {
  if (!editable_) {
    // Readers may hold the published map, so edits go to a copy; lastMap_ follows it to keep both
    // pointers on one map.
    editable_ = std::make_shared<HealthByUrl>(*lastMap_);
    lastMap_ = editable_;
  }
  return *editable_;
}

void HealthThrottle::note(const QString &url) {
  if (!allChanged_) changed_.insert(url);
}

void HealthThrottle::applyRows(const std::vector<HealthRecord> &rows) {
  const std::vector<HealthRecord> &was = *lastRows_;
  const std::size_t common = std::min(rows.size(), was.size());
  bool aligned = true;
  // Gathered before any edit, so an unchanged list returns without copying the map. The pointers
  // refer into `rows`.
  std::vector<const HealthRecord *> edits;
  for (std::size_t i = 0; i < common && aligned; ++i) {
    if (rows[i] == was[i]) continue;  // the record shared by the re-read
    if (!sameUrl(rows[i]->url, was[i]->url)) {
      aligned = false;
    } else if (!(*rows[i] == *was[i])) {
      edits.push_back(&rows[i]);
    }
  }
  if (aligned) {
    // The same addresses in the same places, with rows added or removed at
    // the end (new rows come last in the table's order).
    if (edits.empty() && rows.size() == was.size()) return;
    HealthByUrl &map = writableMap();
    for (const HealthRecord *row : edits) {
      map.insert((*row)->url, *row);
      note((*row)->url);
    }
    for (std::size_t i = common; i < rows.size(); ++i) {
      map.insert(rows[i]->url, rows[i]);
      note(rows[i]->url);
    }
    // Going from 5 rows to 3 gives common = 3, so old rows 3 and 4 are removed.
    for (std::size_t i = common; i < was.size(); ++i) {
      map.remove(was[i]->url);
      note(was[i]->url);
    }
    return;
  }
  // Moved rows: the last map edited by address.
  HealthByUrl *map = editable_.get();
  for (const HealthRecord &row : rows) {
    const HealthByUrl &read = map ? *map : *lastMap_;
    const auto it = read.constFind(row->url);
    if (it != read.cend() && (it.record() == row || *it == *row)) continue;
    if (!map) map = &writableMap();
    map->insert(row->url, row);
    note(row->url);
  }
  const HealthByUrl &read = map ? *map : *lastMap_;
  // The map now holds every address in `rows`, so equal sizes mean nothing is left over. From a,
  // b, c to b, c, d the map has 4 entries against 3 rows, and a is searched out.
  if (read.size() == static_cast<qsizetype>(rows.size())) return;
  QSet<QStringView> present;
  present.reserve(static_cast<qsizetype>(rows.size()));
  for (const HealthRecord &row : rows) present.insert(row->url);
  // Collected first, since removing would disturb the iteration and writableMap() may replace the
  // map being read.
  QStringList gone;
  for (auto it = read.cbegin(); it != read.cend(); ++it) {
    if (!present.contains(it.key())) gone.append(it.key());
  }
  if (!map) map = &writableMap();
  for (const QString &url : gone) {
    map->remove(url);
    note(url);
  }
}

void HealthThrottle::publishNow() {
  clock_->disarm();
  if (!pending_ || closed_) return;
  // pending_ stays set during the wait, and offers arriving meanwhile replace it with newer maps.
  if (scrolling_ && scrolling_()) {
    clock_->arm(kScrollRetry, [this] { publishNow(); });
    return;
  }
  auto publication = std::make_shared<HealthPublication>();
  publication->byUrl = std::move(pending_);
  pending_ = nullptr;
  publication->changes.all = allChanged_;
  // Read before published_ is reassigned below, so it still refers to the preceding publication's
  // map.
  publication->changes.since = published_;
  publication->changes.urls = std::exchange(changed_, {});
  allChanged_ = false;
  published_ = publication->byUrl;
  editable_ = nullptr;  // published maps stay as they are
  lastPublished_ = clock_->now();
  // Called last, with the state settled, so a callback that offers again starts a new round.
  publish_(std::move(publication));
}

void HealthThrottle::close() {
  closed_ = true;
  clock_->disarm();
}

}  // namespace solvane

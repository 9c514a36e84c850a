#pragma once

// The health scanner: checks a list of stream addresses with a bounded
// number of parallel slots, stores one stream_health row per result (in
// batches), reports progress after every result and returns a summary of how
// many links stopped working or came back.
//
//   HealthScanner scanner(db, 48, std::make_shared<IsolateStreamChecker>());
//   ScanSummary s = co_await scanner.scan(urls, headersByUrl, {}, onProgress);
//
// The slots are coroutines on the calling thread (they interleave only while
// waiting for a check or a write); the checks themselves run wherever the
// checker runs them.

#include "data/db/app_database.h"
#include "data/health/link_checker.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace solvane {

struct ScanProgress {
  int total = 0;    // addresses of the scan
  int checked = 0;  // results so far
  int working = 0;  // results that are not broken (ok, slow, unknown)
  int broken = 0;   // dead or geo-blocked results
  bool operator==(const ScanProgress &) const = default;
};

struct ScanSummary {
  static constexpr char kPreferenceKey[] = "lastScanSummary";

  QDateTime finishedAt;  // local time
  int checked = 0;
  int working = 0;
  int broken = 0;
  int stoppedWorking = 0;  // was ok or slow, now broken
  int cameBack = 0;        // was broken, now ok or slow

  // {"finishedAt": local ISO-8601 with milliseconds, "checked", "working",
  // "broken", "stoppedWorking", "cameBack"}, in this order.
  [[nodiscard]] QString toJson() const;
  // Exactly those six keys with those types, else none.
  [[nodiscard]] static std::optional<ScanSummary> fromJson(const QString &json);
  bool operator==(const ScanSummary &) const = default;
};

// Reads each named count of a stored summary object into its target: a whole
// number from 0 to the int range, else false (the summary is then unreadable).
[[nodiscard]] bool readSummaryCounts(const nlohmann::json &summary,
                                     std::initializer_list<std::pair<const char *, int *>> counts);

// How many checks may run at once within the process's file-descriptor
// limit (getrlimit): what is not open yet, less a reserve for the rest of the
// program, over the descriptors one check may hold; at least 1, at most
// HealthScanner::kMaxConcurrency.
[[nodiscard]] int checksWithinDescriptorLimit();

class HealthScanner {
 public:
  static constexpr int kMaxConcurrency = 128;
  static constexpr std::size_t kBatchRows = 50;
  static constexpr std::chrono::milliseconds kBatchInterval{3000};
  // A check that failed for the program's own shortage (CheckResult::
  // localFailure) is tried again this many times, after this pause, once
  // the list is through; then it stays without a new row.
  static constexpr int kLocalRetries = 2;
  static constexpr std::chrono::milliseconds kLocalRetryPause{1000};

  // Without a checker: an in-process StreamChecker with a new client.
  HealthScanner(AppDatabase &db, int concurrency, std::shared_ptr<StreamChecker> checker = {});
  virtual ~HealthScanner();
  HealthScanner(const HealthScanner &) = delete;
  HealthScanner &operator=(const HealthScanner &) = delete;

  // Takes the addresses in longChecksFirst order. A url missing from
  // `headersByUrl` is checked without link headers. No address is taken once
  // `deadline` has passed. Fails when a write fails (after the other slots
  // have ended; rows already written stay) or when the checker cannot run at
  // all. The scanner must outlive the scan.
  [[nodiscard]] QCoro::Task<ScanSummary> scan(QStringList urls, QHash<QString, TextHeaders> headersByUrl = {},
                                              std::optional<QDateTime> deadline = {},
                                              std::function<void(const ScanProgress &)> onProgress = {});

  // Stops taking new addresses; checks already running finish and count.
  void cancel() { cancelled_ = true; }

  // The concurrency clamped to 1..128. A scan runs no more slots than
  // checksWithinDescriptorLimit() allows either.
  [[nodiscard]] int slotCount() const;

 protected:
  // Stores one batch (AppDatabase::saveHealth).
  virtual QFuture<void> writeBatch(std::vector<StreamHealthCompanion> rows);

 private:
  struct Run;
  QCoro::Task<void> runSlot(Run &run);
  QCoro::Task<void> write(Run &run);

  AppDatabase &db_;
  int concurrency_;
  std::shared_ptr<StreamChecker> checker_;
  bool cancelled_ = false;
};

// `urls` in the order a scan takes them: those whose last check was slow or
// timed out (dead after at least `requestTimeout`) first, then those never
// checked, then the rest, each part in the given order. A long check started
// last would hold the scan's end by its own length.
[[nodiscard]] QStringList longChecksFirst(QStringList urls, const QHash<QString, StreamHealthData> &previous,
                                          std::chrono::milliseconds requestTimeout);

}  // namespace solvane

/*
 * Runs a list of link checks through a fixed set of coroutine slots that share one Run record.
 * scan orders the addresses, starts the slots, waits for them all and writes what is left; in
 * between, each slot takes an address, awaits its verdict, updates the counters and writes a batch
 * when one is due. The record has no lock: the slots give way to each other only at a co_await, so
 * steps that belong together must stay free of one. The last functions turn a summary into JSON
 * and read it back strictly.
 */
#include "data/health/health_scanner.h"

#include "core/app_log.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace solvane {

// Lives in scan's coroutine frame while the slots hold references to it, so scan must not leave
// before every slot has ended.
struct HealthScanner::Run {
  QStringList urls;
  QHash<QString, TextHeaders> headers;
  std::optional<QDateTime> deadline;
  std::function<void(const ScanProgress &)> onProgress;
  // The recognised status of each address's last check; the addresses'
  // texts are shared with the stored rows read at the start.
  QHash<QString, HealthStatus> previous;

  qsizetype next = 0;
  struct Retry {
    QString url;
    int attempt = 0;  // tries so far
    std::chrono::steady_clock::time_point notBefore;
  };
  std::deque<Retry> retries;
  ScanProgress progress;
  int stoppedWorking = 0;
  int cameBack = 0;
  std::vector<StreamHealthCompanion> queue;
  QElapsedTimer sinceWrite;  // since the last write began
  bool writeFailed = false;
};

HealthScanner::HealthScanner(AppDatabase &db, int concurrency, std::shared_ptr<StreamChecker> checker)
    : db_(db),
      concurrency_(concurrency),
      checker_(checker ? std::move(checker) : std::make_shared<StreamChecker>()) {}

HealthScanner::~HealthScanner() = default;

// With a limit of 256 and 40 descriptors open, the reserve is max(16, 256 / 8) = 32 and (256 - 40
// - 32) / 3 gives 61 checks.
int checksWithinDescriptorLimit() {
#ifdef Q_OS_UNIX
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return HealthScanner::kMaxConcurrency;
  const auto allowed = static_cast<long long>(limit.rlim_cur);
  // The listing's own descriptor is counted too. Where /proc is absent the iterator reports an
  // error, the count stays 0 and only the reserve is held back.
  long long open = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++open;
  // A check holds its connection, and while a name is looked up a socket
  // pair of the lookup; a second address family may be tried at once.
  constexpr long long kPerCheck = 3;
  const long long reserve = std::max(16LL, allowed / 8);
  return static_cast<int>(std::clamp((allowed - open - reserve) / kPerCheck, 1LL,
                                     static_cast<long long>(HealthScanner::kMaxConcurrency)));
#else
  return HealthScanner::kMaxConcurrency;
#endif
}

int HealthScanner::slotCount() const { return std::clamp(concurrency_, 1, kMaxConcurrency); }

QFuture<void> HealthScanner::writeBatch(std::vector<StreamHealthCompanion> rows) {
  return db_.saveHealth(std::move(rows));
}

QCoro::Task<ScanSummary> HealthScanner::scan(QStringList urls, QHash<QString, TextHeaders> headersByUrl,
                                             std::optional<QDateTime> deadline,
                                             std::function<void(const ScanProgress &)> onProgress) {
  cancelled_ = false;
  Run run;
  run.urls = std::move(urls);
  run.headers = std::move(headersByUrl);
  run.deadline = std::move(deadline);
  run.onProgress = std::move(onProgress);
  {
    const QHash<QString, StreamHealthData> stored = co_await db_.healthByUrl();
    run.urls = longChecksFirst(std::move(run.urls), stored, checker_->requestTimeout());
    // Only the statuses stay for the scan: the whole rows of a large table
    // are several times their size.
    run.previous.reserve(stored.size());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
      if (const auto status = HealthStatus::fromCode(it->status)) run.previous.insert(it.key(), *status);
    }
  }
  run.progress.total = static_cast<int>(run.urls.size());
  if (run.onProgress) run.onProgress(run.progress);
  run.sinceWrite.start();

  std::vector<QCoro::Task<void>> running;
  const int count = std::min(slotCount(), checksWithinDescriptorLimit());
  if (count < slotCount()) {
    AppLog::write(
        QStringLiteral("health scan: %1 checks at once instead of %2, for the file-descriptor limit")
            .arg(count)
            .arg(slotCount()));
  }
  running.reserve(static_cast<std::size_t>(count));
  // A QCoro task starts at once, so each slot runs to its first wait here and all are under way
  // before the first is awaited below.
  for (int i = 0; i < count; ++i) running.push_back(runSlot(run));
  std::exception_ptr failure;
  for (auto &s : running) {
    try {
      // A failure must not end this loop early: the remaining slots still use run. The failure
      // kept is the first in slot order, not in time.
      co_await s;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_await write(run);

  co_return ScanSummary{.finishedAt = QDateTime::currentDateTime(),
                        .checked = run.progress.checked,
                        .working = run.progress.working,
                        .broken = run.progress.broken,
                        .stoppedWorking = run.stoppedWorking,
                        .cameBack = run.cameBack};
}

QCoro::Task<void> HealthScanner::runSlot(Run &run) {
  for (;;) {
    // A failed write ends the scan: the other slots take nothing new.
    if (cancelled_ || run.writeFailed) co_return;
    if (run.deadline && QDateTime::currentDateTime() > *run.deadline) co_return;
    QString url;
    int attempt = 0;
    // The list comes before the retries. A slot that finds both empty may end although another
    // check is still running: if that one needs a retry, its own slot loops round and finds it.
    if (run.next < run.urls.size()) {
      url = run.urls.at(run.next++);
    } else if (!run.retries.empty()) {
      Run::Retry retry = std::move(run.retries.front());
      run.retries.pop_front();
      const auto wait = retry.notBefore - std::chrono::steady_clock::now();
      if (wait > wait.zero()) {
        // The entry has left the queue, so no other slot can take it during the pause; a cancel, a
        // failed write or the deadline may come meanwhile, so they are tested again.
        co_await QCoro::sleepFor(wait);
        if (cancelled_ || run.writeFailed) co_return;
        if (run.deadline && QDateTime::currentDateTime() > *run.deadline) co_return;
      }
      url = std::move(retry.url);
      attempt = retry.attempt;
    } else {
      co_return;
    }

    const CheckResult result = co_await checker_->check(url, run.headers.value(url));
    if (result.localFailure) {
      // Nothing was learnt about the link: its row stays as it was.
      if (attempt < kLocalRetries) {
        // Not counted yet, so no address is counted twice. With two retries the attempts run 0, 1,
        // 2, and the third failure falls to the branch below.
        run.retries.push_back({url, attempt + 1, std::chrono::steady_clock::now() + kLocalRetryPause});
      } else {
        // Counted as working without a row, which keeps checked equal to working plus broken and
        // lets it reach the total.
        ++run.progress.checked;
        ++run.progress.working;
        if (run.onProgress) run.onProgress(run.progress);
      }
      continue;
    }

    const auto old = run.previous.constFind(url);
    const auto before = old == run.previous.constEnd() ? std::nullopt : std::optional<HealthStatus>(*old);
    // ok to dead raises stoppedWorking and geo_blocked to slow raises cameBack; a change from or
    // to unknown raises neither.
    if (before && *before != HealthStatus::unknown) {
      const bool wasWorking = *before == HealthStatus::ok || *before == HealthStatus::slow;
      if (wasWorking && result.status.isBroken()) ++run.stoppedWorking;
      if (before->isBroken() && !result.status.isBroken() && result.status != HealthStatus::unknown)
        ++run.cameBack;
    }
    run.queue.push_back(StreamHealthCompanion::insert(url, result.status.code(), QDateTime::currentDateTime(),
                                                      result.ms, result.width, result.height,
                                                      result.bandwidth));
    ++run.progress.checked;
    if (result.status.isBroken()) {
      ++run.progress.broken;
    } else {
      ++run.progress.working;
    }
    if (run.onProgress) run.onProgress(run.progress);

    if (run.queue.size() >= kBatchRows ||
        run.sinceWrite.nsecsElapsed() >
            std::chrono::duration_cast<std::chrono::nanoseconds>(kBatchInterval).count()) {
      // Only this slot waits for the write; the others go on filling the emptied queue and may
      // start a further write meanwhile.
      co_await write(run);
    }
  }
}

QCoro::Task<void> HealthScanner::write(Run &run) {
  if (run.queue.empty()) co_return;
  // The rows are taken and the clock restarted before the wait; otherwise another slot could store
  // the same rows again or find a write due at once.
  std::vector<StreamHealthCompanion> batch = std::move(run.queue);
  run.queue.clear();
  run.sinceWrite.restart();
  try {
    co_await writeBatch(std::move(batch));
  } catch (...) {
    run.writeFailed = true;
    throw;
  }
}

QStringList longChecksFirst(QStringList urls, const QHash<QString, StreamHealthData> &previous,
                            std::chrono::milliseconds requestTimeout) {
  // 0: the last check was slow or timed out; 1: never checked; 2: the rest.
  const auto rank = [&](const QString &url) {
    const auto row = previous.constFind(url);
    if (row == previous.constEnd()) return 1;
    if (row->status == QLatin1String("slow")) return 0;
    // With a time-out of 10000 ms, a dead row of 10000 ms or more ranks 0 and a dead row of 300 ms
    // ranks 2.
    const bool timedOut =
        row->status == QLatin1String("dead") && row->responseMs && *row->responseMs >= requestTimeout.count();
    return timedOut ? 0 : 2;
  };
  std::vector<std::pair<int, QString>> ranked;
  ranked.reserve(static_cast<std::size_t>(urls.size()));
  for (QString &url : urls) {
    const int r = rank(url);
    ranked.emplace_back(r, std::move(url));
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  QStringList out;
  out.reserve(static_cast<qsizetype>(ranked.size()));
  for (auto &[r, url] : ranked) out.append(std::move(url));
  return out;
}

QString ScanSummary::toJson() const {
  nlohmann::ordered_json j;
  // No offset is written, and fromJson's ISO format reads a text without one as local time, so the
  // value survives the round trip.
  j["finishedAt"] = finishedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
  j["checked"] = checked;
  j["working"] = working;
  j["broken"] = broken;
  j["stoppedWorking"] = stoppedWorking;
  j["cameBack"] = cameBack;
  return QString::fromStdString(j.dump());
}

bool readSummaryCounts(const nlohmann::json &summary,
                       std::initializer_list<std::pair<const char *, int *>> counts) {
  for (const auto &[key, target] : counts) {
    const auto it = summary.find(key);
    // 3.0 and "3" are refused as well as a missing key. Targets filled before a failure keep their
    // values, so the caller must discard them.
    if (it == summary.end() || !it->is_number_integer()) return false;
    const auto v = it->get<std::int64_t>();
    if (v < 0 || v > std::numeric_limits<int>::max()) return false;
    *target = static_cast<int>(v);
  }
  return true;
}

std::optional<ScanSummary> ScanSummary::fromJson(const QString &json) {
  const std::string text = json.toStdString();
  const auto j = nlohmann::json::parse(text, nullptr, false);
  // The false above makes bad JSON a discarded value instead of an exception. Six members,
  // together with the six keys looked up below, leave no room for an extra one.
  if (j.is_discarded() || !j.is_object() || j.size() != 6) return std::nullopt;
  const auto finished = j.find("finishedAt");
  if (finished == j.end() || !finished->is_string()) return std::nullopt;
  ScanSummary s;
  s.finishedAt =
      QDateTime::fromString(QString::fromStdString(finished->get<std::string>()), Qt::ISODateWithMs);
  if (!s.finishedAt.isValid()) return std::nullopt;
  if (!readSummaryCounts(j, {{"checked", &s.checked},
                             {"working", &s.working},
                             {"broken", &s.broken},
                             {"stoppedWorking", &s.stoppedWorking},
                             {"cameBack", &s.cameBack}}))
    return std::nullopt;
  return s;
}

}  // namespace solvane

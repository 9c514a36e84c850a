// A health scan of loopback links at the default concurrency, against the
// bound its server delay and its time-outs set, and the batched writes of a long scan.

#include "data/health/checker_worker.h"
#include "data/health/health_scanner.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace std::chrono_literals;

namespace solvane {
namespace {

// With one in 50 stalling, 2,000 links hold 40 time-outs; the other 1,960 get a real answer.
constexpr int kLinks = 2000;
constexpr int kConcurrency = 48;
constexpr auto kDelay = 50ms;
// One link in 50 answers with headers and then nothing: the check ends at
// the request time-out.
constexpr int kTimeoutEvery = 50;
constexpr auto kTimeout = StreamChecker::kRequestTimeout;

// An MPEG transport stream packet is 188 bytes and starts with the sync byte 0x47, so each turn
// adds that byte and 187 bytes of filler. The 20 packets served per link come to 3,760 bytes.
QByteArray tsPackets(int count) {
  QByteArray out;
  for (int i = 0; i < count; ++i) out += QByteArray(1, '\x47') + QByteArray(187, '\x10');
  return out;
}

// Counts the calling thread alone, so it has to be read on the thread that runs the scanner. A
// reading of 1 s and 500,000,000 ns gives 1,500 ms.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Sums the CPU time of the whole process, with the loopback server's threads and the database's
// share included.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of the threads with that name, from the system's per-thread clocks.
double namedThreadsCpuMs(const QByteArray &name) {
  double ms = 0;
  // A thread that has ended has no entry in this directory, so its time can't be read any more;
  // call this while the workers still run.
  for (const QString &task :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    // The system ends the name with a newline, hence the trim. Linux keeps at most 15 characters
    // of a thread name, so a longer one would never match. A thread that goes away during the walk
    // fails to open and is passed over.
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
    QFile sched(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
    // The first field of schedstat is the time spent on a CPU in nanoseconds; dividing by 1e6
    // gives milliseconds.
    if (sched.open(QIODevice::ReadOnly)) ms += sched.readAll().split(' ').value(0).toDouble() / 1e6;
  }
  return ms;
}

// Times each check from the scanner's side.
class TimedChecker : public StreamChecker {
 public:
  // The wrapped checker does the real work; this class adds a clock around it and passes the
  // result on unchanged.
  explicit TimedChecker(std::shared_ptr<StreamChecker> inner)
      : StreamChecker(nullptr), inner_(std::move(inner)) {}
  QFuture<CheckResult> check(const QString &url, const TextHeaders &headers) override {
    QElapsedTimer clock;
    clock.start();
    // The clock is copied into the continuation, so overlapping checks keep their own start times.
    // Running it in the context of context_ brings it back to the thread this object was made on,
    // which lets times grow without a lock. The measured time therefore includes the way back
    // through that thread's event loop.
    return inner_->check(url, headers).then(&context_, [this, clock](CheckResult r) {
      times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
      return r;
    });
  }
  std::vector<double> times;

 private:
  std::shared_ptr<StreamChecker> inner_;
  QObject context_;
};

// The links and the sums that go with them are built together, since the expected scan time is
// worked out from responses and timeouts. A new kind of link must add its own number of answers.
struct ServedLinks {
  QStringList links;
  int responses = 0;  // answers that wait kDelay
  // What the previous scan stored: the time-outs as such, the rest by kind.
  std::vector<StreamHealthCompanion> previous;
  int timeouts = 0;
};

// A mix of direct TS, HLS master to media playlist to segment, 404, a
// two-hop redirect and time-outs; every answer but the time-outs waits
// kDelay.
ServedLinks serveLinks(test::HttpServer &server) {
  const QByteArray ts = tsPackets(20);
  const auto reply = [](int status, QByteArray body, QByteArray type) {
    return test::Reply{.status = status,
                       .body = std::move(body),
                       .headers = {{"Content-Type", std::move(type)}},
                       .delay = kDelay};
  };
  server.route("/ts", reply(200, ts, "video/mp2t"));
  server.route("/missing", reply(404, "not found", "text/plain"));
  server.route("/hls/master.m3u8",
               reply(200,
                     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\nlow.m3u8\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720\nhigh.m3u8\n",
                     "application/vnd.apple.mpegurl"));
  server.route("/hls/low.m3u8", reply(200, "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg.ts\n",
                                      "application/vnd.apple.mpegurl"));
  server.route("/hls/seg.ts", reply(200, ts, "video/mp2t"));
  // The chain runs /r2 to /r1 to /ts, so a link that starts at /r2 costs three delayed answers.
  // The query is carried along at each hop, which keeps the link's number in the request.
  for (const QByteArray hop : {"/r2", "/r1"}) {
    const QByteArray next = hop == "/r2" ? "/r1" : "/ts";
    server.route(
        hop, test::HttpServer::Handler([next](const test::RecordedRequest &r) {
          return test::Reply{.status = 302, .headers = {{"Location", next + '?' + r.query}}, .delay = kDelay};
        }));
  }
  server.route("/stall",
               test::Reply{.body = ts, .headers = {{"Content-Type", "video/mp2t"}}, .stallAfter = 0});
  ServedLinks out;
  QStringList &links = out.links;
  int &responses = out.responses;
  const QDateTime checked = QDateTime::currentDateTime().addDays(-2);
  for (int i = 0; i < kLinks; ++i) {
    const QString q = QStringLiteral("?link=%1").arg(i);
    // The time-outs are taken out before the mix is dealt: i = 49 would have been a redirect (49 %
    // 20 = 9) and i = 99 a direct stream (99 % 20 = 19). That leaves 500 HLS, 400 missing, 280
    // redirected and 780 direct links.
    if (i % kTimeoutEvery == kTimeoutEvery - 1) {
      links.append(server.url(QStringLiteral("/stall") + q).toString());
      // A dead row whose time is the full time-out stands for a link that timed out; the dead rows
      // of the 404 links below carry no time.
      out.previous.push_back(StreamHealthCompanion::insert(links.back(), QStringLiteral("dead"), checked,
                                                           std::int64_t(kTimeout.count())));
      // Counted apart from responses, because a stalled link costs a whole kTimeout and not a
      // kDelay.
      ++out.timeouts;
      continue;
    }
    switch (i % 20) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        links.append(server.url(QStringLiteral("/hls/master.m3u8") + q).toString());
        // Master playlist, media playlist and segment are one delayed answer each. Only the low
        // variant has a route, so the count relies on the check following that one.
        responses += 3;
        break;
      case 5:
      case 6:
      case 7:
      case 8:
        links.append(server.url(QStringLiteral("/missing") + q).toString());
        responses += 1;
        break;
      case 9:
      case 10:
      case 11:
        links.append(server.url(QStringLiteral("/r2") + q).toString());
        responses += 3;
        break;
      default: links.append(server.url(QStringLiteral("/ts") + q).toString()); responses += 1;
    }
    // Must name the same range as the /missing cases of the switch, or the stored state would not
    // fit the link.
    const bool missing = i % 20 >= 5 && i % 20 <= 8;
    out.previous.push_back(
        missing
            ? StreamHealthCompanion::insert(links.back(), QStringLiteral("dead"), checked)
            : StreamHealthCompanion::insert(links.back(), QStringLiteral("ok"), checked, std::int64_t(120)));
  }
  return out;
}

// Sorts its own copy, so the caller's order stays. The rank is rounded down and p lies between 0
// and 1: for 2,000 values and p = 0.99, 0.99 * 1999 = 1979.01 picks index 1979. An empty list
// gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_ScanLoopbackLinks(benchmark::State &state) {
  test::HttpServer server;
  const ServedLinks served = serveLinks(server);
  const QStringList &links = served.links;
  // The slots' whole waiting spread evenly, but never less than one time-out.
  const double workMs = static_cast<double>(served.responses) * static_cast<double>(kDelay.count()) +
                        static_cast<double>(served.timeouts) * static_cast<double>(kTimeout.count());
  // The mix gives 3,520 delayed answers, or 176,000 ms of waiting; over 48 slots that is about
  // 3,667 ms, to which the 40 time-outs add their share. The scan can't beat this number, so
  // vs_bound shows the overhead as the part above 1.
  const double boundMs = std::max(workMs / kConcurrency, static_cast<double>(kTimeout.count()));
  double scanMs = 0, cpuMs = 0, processMs = 0, maxGapMs = 0;
  std::vector<double> times;
  int checked = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    test::await(db.saveHealth(served.previous));  // opened and filled before the clock runs
    auto worker = std::make_shared<IsolateStreamChecker>();
    auto timed = std::make_shared<TimedChecker>(worker);
    HealthScanner scanner(db, kConcurrency, timed);

    // The longest wait of the user-interface thread between two timer turns.
    QElapsedTimer gap;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    // Runs on this thread whenever its event loop turns during the await below. With nothing in
    // the way the gap stays near the 2 ms interval; a longer one means something held the thread.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6);
      gap.restart();
    });

    // Both CPU clocks are read after the set-up, so filling the database doesn't count towards the
    // scan.
    const double cpu0 = threadCpuMs();
    const double process0 = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    gap.start();
    ticker.start();
    const ScanSummary summary = test::await(scanner.scan(links));
    ticker.stop();
    scanMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // The worker threads' time is read before dispose() below, while they can still be found. They
    // belong to this pass's own worker, so their total needs no starting value to subtract.
    cpuMs = threadCpuMs() - cpu0 + namedThreadsCpuMs(IsolateStreamChecker::kWorkerName);
    processMs = processCpuMs() - process0;
    worker->dispose();
    checked = summary.checked;
    times = timed->times;
    maxGapMs = longest;
    // Manual time leaves the set-up and clean-up of the pass out of the reported figure.
    state.SetIterationTime(scanMs / 1e3);
  }
  state.counters["checks_per_s"] = checked / (scanMs / 1e3);
  state.counters["p50_check_ms"] = percentile(times, 0.5);
  state.counters["p99_check_ms"] = percentile(times, 0.99);
  state.counters["cpu_ms_per_check"] = cpuMs / std::max(checked, 1);  // scanner and checker threads
  state.counters["process_cpu_ms_per_check"] = processMs / std::max(checked, 1);  // with the server's threads
  state.counters["vs_bound"] = scanMs / boundMs;
  state.counters["timeouts"] = served.timeouts;
  state.counters["max_ui_gap_ms"] = maxGapMs;
  // A scan that left links out would look fast, so it is reported as an error instead of a result.
  if (checked != kLinks) state.SkipWithError("not every link was checked");
}
BENCHMARK(BM_ScanLoopbackLinks)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Results that arrive at once, stored through the batched writes.
class CountingScanner : public HealthScanner {
 public:
  using HealthScanner::HealthScanner;
  int transactions = 0;

 protected:
  // Counts the calls and then lets the real write go ahead, so the scan still pays for storing its
  // rows.
  QFuture<void> writeBatch(std::vector<StreamHealthCompanion> rows) override {
    ++transactions;
    return HealthScanner::writeBatch(std::move(rows));
  }
};

class InstantChecker : public StreamChecker {
 public:
  InstantChecker() : StreamChecker(nullptr) {}
  // The future is already finished when it is returned, so no network or timer wait enters the
  // figure and what remains is the scanner's own work and its writes.
  QFuture<CheckResult> check(const QString &, const TextHeaders &) override {
    return QtFuture::makeReadyFuture(CheckResult{.status = HealthStatus::ok, .ms = 120, .height = 720});
  }
};

void BM_ScanBatchedWrites(benchmark::State &state) {
  QStringList urls;
  for (int i = 0; i < 10'000; ++i) urls.append(QStringLiteral("http://stream.example/live/%1.ts").arg(i));
  int transactions = 0;
  for (auto _ : state) {
    // Opening the database and waiting for a first query are kept out of the timing.
    state.PauseTiming();
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    (void)test::await(db.healthByUrl());
    CountingScanner scanner(db, kConcurrency, std::make_shared<InstantChecker>());
    state.ResumeTiming();
    const ScanSummary s = test::await(scanner.scan(urls));
    benchmark::DoNotOptimize(s.checked);
    transactions = scanner.transactions;
  }
  state.counters["transactions"] = transactions;
  // The rate is 10,000 times the number of passes over the elapsed time. Real time is used because
  // the awaiting thread may sit idle while others work, which its CPU time would not show.
  state.counters["results_per_s"] = benchmark::Counter(10'000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanBatchedWrites)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane

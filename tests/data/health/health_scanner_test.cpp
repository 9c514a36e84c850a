/*
 * Drives HealthScanner over a temporary database with a checker whose verdicts are scripted, so no
 * network is involved. A scan takes addresses into a limited number of slots, asks the checker
 * about each, reports progress and writes rows in batches; the tests observe each stage through
 * ScriptedChecker, RecordingScanner and the progress callback. Rows that stand for an earlier scan
 * are saved first, because transitions and start order are derived from them. The last two tests
 * cover the JSON form of ScanSummary without a database.
 */
#include "data/health/health_scanner.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "support/temp_home.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace solvane {
namespace {

// A checker whose verdicts the test chooses; it can hold checks open to see
// how many run at once.
class ScriptedChecker : public StreamChecker {
 public:
  ScriptedChecker() : StreamChecker(nullptr) {}

  // Notes the address before it asks for a verdict, so a verdict function can read from asked how
  // many times this address has come up, the current call included. With hold set, the future
  // stays open until releaseAll().
  QFuture<CheckResult> check(const QString &url, const TextHeaders &headers) override {
    asked.append(url);
    headersSeen.insert(url, headers);
    if (!hold) return QtFuture::makeReadyFuture(verdict(url));
    QPromise<CheckResult> p;
    // A promise must be started before it takes a result.
    p.start();
    auto f = p.future();
    held.emplace_back(url, std::move(p));
    // The peak is kept apart from held, which shrinks when checks are released.
    maxHeld = std::max(maxHeld, static_cast<int>(held.size()));
    return f;
  }

  void releaseAll() {
    // The list is moved out first. Finishing a promise can let the scan go on and call check()
    // again, and an append to the list being walked would invalidate the loop.
    auto now = std::move(held);
    held.clear();
    for (auto &[url, p] : now) {
      p.addResult(verdict(url));
      p.finish();
    }
  }

  std::function<CheckResult(const QString &)> verdict = [](const QString &) {
    return CheckResult{.status = HealthStatus::ok, .ms = 10};
  };
  bool hold = false;
  std::vector<std::pair<QString, QPromise<CheckResult>>> held;
  int maxHeld = 0;
  QStringList asked;
  QHash<QString, TextHeaders> headersSeen;
};

// Records each batch before storing it; can fail one of them.
class RecordingScanner : public HealthScanner {
 public:
  using HealthScanner::HealthScanner;
  std::vector<std::size_t> batches;
  // With -1 no batch fails, since the index compared with it starts at 0.
  int failAt = -1;  // index of the batch that fails

 protected:
  QFuture<void> writeBatch(std::vector<StreamHealthCompanion> rows) override {
    // The size is noted before the rows are moved away, and for a failing batch too.
    batches.push_back(rows.size());
    // The batch is already counted here, so its index is the size less one: with failAt = 1 the
    // second batch matches, as 2 - 1 = 1.
    if (static_cast<int>(batches.size()) - 1 == failAt) {
      // The error travels inside the future, as that of a real asynchronous write would, instead
      // of being thrown from the call.
      return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("disk full")));
    }
    return HealthScanner::writeBatch(std::move(rows));
  }
};

QStringList numbered(int n, const QString &prefix = u"http://s/"_qs) {
  QStringList out;
  for (int i = 0; i < n; ++i) out.append(prefix + QString::number(i));
  return out;
}

class HealthScannerTest : public ::testing::Test {
 protected:
  // Reads the whole table anew on each call, so a result kept from before a scan doesn't change
  // with it.
  QHash<QString, StreamHealthData> stored() { return test::await(db.healthByUrl()); }

  test::TempDir dir;
  AppDatabase db{dir.file(u"health.sqlite"_qs)};
  std::shared_ptr<ScriptedChecker> checker = std::make_shared<ScriptedChecker>();
};

TEST_F(HealthScannerTest, TransitionsAndStoredRows) {
  // A missing before means no row was stored. Only a change between a playing status (ok, slow)
  // and a broken one (dead, geo_blocked) counts as a transition: ok to dead is one stop, dead to
  // unknown is nothing. The text "Dead" is not a known code because of its capital, so it counts
  // as no earlier verdict.
  struct Case {
    const char *url;
    std::optional<const char *> before;
    HealthStatus now;
    int stopped;
    int back;
  } cases[] = {
      {"http://s/new", std::nullopt, HealthStatus::dead, 0, 0},
      {"http://s/was-unknown", "unknown", HealthStatus::ok, 0, 0},
      {"http://s/ok-dead", "ok", HealthStatus::dead, 1, 0},
      {"http://s/slow-geo", "slow", HealthStatus::geoBlocked, 1, 0},
      {"http://s/dead-ok", "dead", HealthStatus::ok, 0, 1},
      {"http://s/geo-slow", "geo_blocked", HealthStatus::slow, 0, 1},
      {"http://s/dead-unknown", "dead", HealthStatus::unknown, 0, 0},
      {"http://s/unreadable", "Dead", HealthStatus::dead, 0, 0},
      {"http://s/ok-ok", "ok", HealthStatus::ok, 0, 0},
  };
  std::vector<StreamHealthCompanion> seed;
  // Five days back, so a rewritten row is told from a seeded one by its time alone.
  const QDateTime old = QDateTime::currentDateTime().addDays(-5);
  QStringList urls;
  QHash<QString, HealthStatus::Value> verdicts;
  int stopped = 0, back = 0, broken = 0;
  for (const Case &c : cases) {
    const QString url = QString::fromLatin1(c.url);
    urls.append(url);
    verdicts.insert(url, c.now);
    // Rows without an earlier status are left out of the seed, which makes them new to the
    // scanner.
    if (c.before) seed.push_back(StreamHealthCompanion::insert(url, QString::fromLatin1(*c.before), old));
    stopped += c.stopped;
    back += c.back;
    // Taken from isBroken() instead of a literal, so the expected total follows the table when
    // cases are added.
    broken += c.now.isBroken() ? 1 : 0;
  }
  test::await(db.saveHealth(seed));
  checker->verdict = [&](const QString &url) {
    return CheckResult{.status = verdicts.value(url, HealthStatus::unknown),
                       .ms = 42,
                       .width = 1280,
                       .height = 720,
                       .bandwidth = 3000000};
  };
  std::vector<ScanProgress> progress;
  HealthScanner scanner(db, 3, checker);
  const ScanSummary s =
      test::await(scanner.scan(urls, {}, {}, [&](const ScanProgress &p) { progress.push_back(p); }));

  EXPECT_EQ(s.checked, 9);
  EXPECT_EQ(s.broken, broken);
  // An unknown verdict is not broken and therefore lands in working; there is no third counter.
  EXPECT_EQ(s.working, 9 - broken);
  EXPECT_EQ(s.stoppedWorking, stopped);
  EXPECT_EQ(s.cameBack, back);
  // Nine addresses give ten reports: one with nothing checked before the work starts, then one
  // after each address.
  ASSERT_EQ(progress.size(), 10u);
  EXPECT_EQ(progress.front(), (ScanProgress{.total = 9}));
  EXPECT_EQ(progress.back(),
            (ScanProgress{.total = 9, .checked = 9, .working = 9 - broken, .broken = broken}));
  // Three slots run side by side, yet the count must rise by exactly one per report.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_EQ(progress[i].checked, static_cast<int>(i));

  const auto rows = stored();
  for (const Case &c : cases) {
    const StreamHealthData row = rows.value(QString::fromLatin1(c.url));
    EXPECT_EQ(row.status, c.now.code()) << c.url;
    // The earlier text is carried over as it was stored, so even the unreadable "Dead" appears
    // here unchanged.
    EXPECT_EQ(row.previousStatus, c.before ? OptText(QString::fromLatin1(*c.before)) : OptText()) << c.url;
    EXPECT_EQ(row.responseMs, 42);
    EXPECT_EQ(row.height, 720);
    EXPECT_EQ(row.bandwidth, 3000000);
    EXPECT_GT(row.checkedAt, old);
  }
}

TEST_F(HealthScannerTest, HeadersTravelWithTheirAddress) {
  const TextHeaders ua{{u"User-Agent"_qs, u"Box/1"_qs}};
  HealthScanner scanner(db, 2, checker);
  // The second argument maps an address to its headers. Only the first address has an entry; the
  // other must get an empty set and not its neighbour's.
  test::await(scanner.scan({u"http://s/a"_qs, u"http://s/b"_qs}, {{u"http://s/a"_qs, ua}}));
  EXPECT_EQ(checker->headersSeen.value(u"http://s/a"_qs), ua);
  EXPECT_TRUE(checker->headersSeen.value(u"http://s/b"_qs).isEmpty());
}

TEST_F(HealthScannerTest, ResultsAreWrittenInBatchesOf50) {
  RecordingScanner scanner(db, 8, checker);
  const ScanSummary s = test::await(scanner.scan(numbered(120)));
  EXPECT_EQ(s.checked, 120);
  // 120 results fill two batches of 50, and the remaining 20 are written when the scan ends.
  EXPECT_EQ(scanner.batches, (std::vector<std::size_t>{50, 50, 20}));
  EXPECT_EQ(stored().size(), 120);
}

TEST_F(HealthScannerTest, EmptyListAndPastDeadline) {
  // Two passes: no deadline with an empty list, then five addresses with a deadline one second in
  // the past. Neither may start a check.
  for (const auto &deadline :
       {std::optional<QDateTime>(), std::optional(QDateTime::currentDateTime().addSecs(-1))}) {
    const QStringList urls = deadline ? numbered(5) : QStringList();
    RecordingScanner scanner(db, 4, checker);
    std::vector<ScanProgress> progress;
    const ScanSummary s =
        test::await(scanner.scan(urls, {}, deadline, [&](const ScanProgress &p) { progress.push_back(p); }));
    // The finishing time can't be predicted, so it is copied from the result and the comparison
    // covers the other fields, which must be at their defaults.
    EXPECT_EQ(s, (ScanSummary{.finishedAt = s.finishedAt}));
    EXPECT_TRUE(s.finishedAt.isValid());
    ASSERT_EQ(progress.size(), 1u);
    // The one report still states the full total, 0 in the first pass and 5 in the second.
    EXPECT_EQ(progress.front(), (ScanProgress{.total = static_cast<int>(urls.size())}));
    EXPECT_TRUE(scanner.batches.empty());
  }
  EXPECT_TRUE(checker->asked.isEmpty());
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(HealthScannerTest, CancelStopsTakingAddresses) {
  HealthScanner scanner(db, 4, checker);
  const ScanSummary s = test::await(scanner.scan(numbered(100), {}, {}, [&](const ScanProgress &p) {
    // Cancelled from inside the progress callback, while other slots may still be busy. Those
    // checks finish, so the total can pass 30 but must stay below 100.
    if (p.checked == 30) scanner.cancel();
  }));
  EXPECT_GE(s.checked, 30);
  EXPECT_LT(s.checked, 100);
  // An address that was taken is also checked, counted and stored; cancelling loses none of them.
  EXPECT_EQ(checker->asked.size(), s.checked);
  const auto rows = stored();
  EXPECT_EQ(rows.size(), s.checked);
  for (const QString &url : numbered(100))
    EXPECT_EQ(rows.contains(url), checker->asked.contains(url)) << url.toStdString();
}

TEST_F(HealthScannerTest, ConcurrencyIsClampedTo1Through128) {
  struct Case {
    int concurrency;
    int expected;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {128, 128}, {500, 128}};
  for (const Case &c : cases) {
    auto held = std::make_shared<ScriptedChecker>();
    held->hold = true;
    HealthScanner scanner(db, c.concurrency, held);
    EXPECT_EQ(scanner.slotCount(), c.expected);
    // The 300 addresses exceed the upper limit of 128, so a shortage of work can't hide a missing
    // clamp. The prefix differs per case to keep the cases' rows apart.
    auto scan = scanner.scan(numbered(300, u"http://c%1/"_qs.arg(c.concurrency)));
    ASSERT_TRUE(test::waitUntil([&] { return static_cast<int>(held->held.size()) == c.expected; }))
        << c.concurrency;
    test::waitUntil([] { return false; }, 50ms);  // room for any further slot to start
    EXPECT_EQ(held->maxHeld, c.expected) << c.concurrency;
    // Must come before releaseAll(): the freed slots take further addresses at once, and with hold
    // still set those checks would stay open and the scan would not end.
    held->hold = false;
    held->releaseAll();
    EXPECT_EQ(test::await(std::move(scan)).checked, 300);
  }
}

// A check that failed for the program's own shortage says nothing about the
// link: it is tried again after the others, and its stored row stays.
TEST_F(HealthScannerTest, LocalFailuresAreRetriedAndLeaveTheRowAlone) {
  const QDateTime old = QDateTime::currentDateTime().addDays(-5);
  test::await(db.saveHealth({StreamHealthCompanion::insert(u"http://s/flaky"_qs, u"ok"_qs, old),
                             StreamHealthCompanion::insert(u"http://s/stuck"_qs, u"dead"_qs, old)}));
  checker->verdict = [&](const QString &url) {
    // The stuck address fails each time. The flaky one fails only on its first try, because
    // check() has already added the current call to asked: the count is 1 then and 2 on the retry.
    const bool local = url.endsWith(u"stuck") || (url.endsWith(u"flaky") && checker->asked.count(url) == 1);
    if (local)
      return CheckResult{
          .status = HealthStatus::unknown, .detail = u"local: no descriptors"_qs, .localFailure = true};
    return CheckResult{.status = HealthStatus::ok, .ms = 10};
  };
  std::vector<ScanProgress> progress;
  HealthScanner scanner(db, 4, checker);
  const ScanSummary s =
      test::await(scanner.scan({u"http://s/stuck"_qs, u"http://s/flaky"_qs, u"http://s/fine"_qs}, {}, {},
                               [&](const ScanProgress &p) { progress.push_back(p); }));
  // The first try plus all the retries allowed, after which the address is given up without a
  // verdict.
  EXPECT_EQ(checker->asked.count(u"http://s/stuck"_qs), 1 + HealthScanner::kLocalRetries);
  EXPECT_EQ(checker->asked.count(u"http://s/flaky"_qs), 2);
  EXPECT_EQ(checker->asked.count(u"http://s/fine"_qs), 1);
  EXPECT_EQ(s.checked, 3);
  EXPECT_EQ(s.broken, 0);
  EXPECT_EQ(s.stoppedWorking + s.cameBack, 0);
  // The stuck address still counts as checked, and as working because it wasn't found broken,
  // although its stored row says dead.
  EXPECT_EQ(progress.back(), (ScanProgress{.total = 3, .checked = 3, .working = 3, .broken = 0}));
  const auto rows = stored();
  EXPECT_EQ(rows.value(u"http://s/stuck"_qs).status, u"dead"_qs);
  // The seed is five days old and a fresh row only moments, so a line drawn at one day tells
  // whether the row was rewritten.
  EXPECT_LT(rows.value(u"http://s/stuck"_qs).checkedAt, QDateTime::currentDateTime().addDays(-1));
  EXPECT_EQ(rows.value(u"http://s/flaky"_qs).status, u"ok"_qs);
  EXPECT_GT(rows.value(u"http://s/flaky"_qs).checkedAt, QDateTime::currentDateTime().addDays(-1));
  EXPECT_EQ(rows.value(u"http://s/fine"_qs).status, u"ok"_qs);
}

TEST_F(HealthScannerTest, LongChecksStartFirst) {
  const QDateTime old = QDateTime::currentDateTime().addDays(-5);
  struct Case {
    const char *url;
    std::optional<const char *> status;
    // The duration stored by the last scan. For a dead link it separates a time-out, which held a
    // slot for long, from a quick refusal.
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"http://s/ok", "ok", 900},
      {"http://s/404", "dead", std::nullopt},
      {"http://s/new-1", std::nullopt, std::nullopt},
      {"http://s/slow", "slow", 4100},
      {"http://s/dead-quick", "dead", 700},  // read content, found none
      {"http://s/timed-out", "dead", 8000},
      {"http://s/new-2", std::nullopt, std::nullopt},
      {"http://s/unknown", "unknown", std::nullopt},
  };
  QStringList urls;
  std::vector<StreamHealthCompanion> seed;
  for (const Case &c : cases) {
    urls.append(QString::fromLatin1(c.url));
    if (c.status)
      seed.push_back(StreamHealthCompanion::insert(urls.back(), QString::fromLatin1(*c.status), old, c.ms));
  }
  test::await(db.saveHealth(seed));
  // Three groups: slow or timed-out links, then those without a row, then the rest. Inside a group
  // the given order stays, so 4100 ms comes before 8000 ms. A stored "unknown" belongs to the
  // rest, not to the new ones.
  const QStringList expected{u"http://s/slow"_qs,       u"http://s/timed-out"_qs, u"http://s/new-1"_qs,
                             u"http://s/new-2"_qs,      u"http://s/ok"_qs,        u"http://s/404"_qs,
                             u"http://s/dead-quick"_qs, u"http://s/unknown"_qs};
  // Called before the scan below, which replaces the stored statuses that this order is derived
  // from.
  EXPECT_EQ(longChecksFirst(urls, stored(), StreamChecker::kRequestTimeout), expected);

  // With a single slot the order of asking is the order of starting, so it can be compared
  // exactly.
  HealthScanner scanner(db, 1, checker);
  EXPECT_EQ(test::await(scanner.scan(urls)).checked, 8);
  EXPECT_EQ(checker->asked, expected);
}

TEST_F(HealthScannerTest, FailedWriteEndsTheScanWithItsError) {
  RecordingScanner scanner(db, 4, checker);
  // The second batch fails, that is after about 100 of the 400 results.
  scanner.failAt = 1;
  EXPECT_THROW(test::await(scanner.scan(numbered(400))), std::runtime_error);
  EXPECT_LT(checker->asked.size(), 400);  // the other slots took nothing new
  EXPECT_EQ(stored().size(), 50);         // the first batch stays written
}

TEST(ScanSummaryJson, KeysInOrderAndRoundTrip) {
  const ScanSummary s{.finishedAt = QDateTime(QDate(2026, 12, 19), QTime(9, 30, 5, 250)),
                      .checked = 10,
                      .working = 7,
                      .broken = 3,
                      .stoppedWorking = 2,
                      .cameBack = 1};
  EXPECT_EQ(s.toJson(),
            uR"({"finishedAt":"2026-12-19T09:30:05.250","checked":10,"working":7,"broken":3,)"
            uR"("stoppedWorking":2,"cameBack":1})"_qs);
  // Holds because the time has whole milliseconds, which is all the text keeps.
  EXPECT_EQ(ScanSummary::fromJson(s.toJson()), s);
  // Six decimals are accepted too, though QDateTime holds only milliseconds; the test therefore
  // compares just the date.
  const auto micro = ScanSummary::fromJson(
      uR"({"finishedAt":"2026-12-19T09:30:05.250123","checked":1,"working":1,"broken":0,"stoppedWorking":0,"cameBack":0})"_qs);
  ASSERT_TRUE(micro.has_value());
  EXPECT_EQ(micro->finishedAt.date(), QDate(2026, 12, 19));
}

TEST(ScanSummaryJson, StrictReader) {
  // After the texts that are no object at all, each row breaks a complete summary in one place: a
  // key missing, a number as text, a fraction, an unreadable date, a date as a number, a null, and
  // a key too many. One such fault rejects the whole text.
  const char *bad[] = {
      "",
      "not json",
      "[]",
      R"({"finishedAt":"2026-12-19T09:30:05.250","checked":10,"working":7,"broken":3,"stoppedWorking":2})",
      R"({"finishedAt":"2026-12-19T09:30:05.250","checked":"10","working":7,"broken":3,"stoppedWorking":2,"cameBack":1})",
      R"({"finishedAt":"2026-12-19T09:30:05.250","checked":10.5,"working":7,"broken":3,"stoppedWorking":2,"cameBack":1})",
      R"({"finishedAt":"yesterday","checked":10,"working":7,"broken":3,"stoppedWorking":2,"cameBack":1})",
      R"({"finishedAt":1766136605,"checked":10,"working":7,"broken":3,"stoppedWorking":2,"cameBack":1})",
      R"({"finishedAt":"2026-12-19T09:30:05.250","checked":10,"working":7,"broken":3,"stoppedWorking":2,"cameBack":null})",
      R"({"finishedAt":"2026-12-19T09:30:05.250","checked":10,"working":7,"broken":3,"stoppedWorking":2,"cameBack":1,"x":0})",
  };
  for (const char *text : bad)
    EXPECT_EQ(ScanSummary::fromJson(QString::fromUtf8(text)), std::nullopt) << text;
}

}  // namespace
}  // namespace solvane

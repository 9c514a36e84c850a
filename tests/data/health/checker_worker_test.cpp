/*
 * Runs IsolateStreamChecker against a local HTTP server and counts, through /proc, the threads of
 * this process that carry its worker name. Futures come back from check() at once and are settled
 * later through test::await, so the counters can be read in between. The cases follow the worker
 * from its start at the first check, through replies that arrive out of order, to its end by
 * dispose() or by destruction of the checker. The fixture demands that no worker is left over
 * before a test begins, so each count belongs to the checker made in that test.
 */
#include "data/health/checker_worker.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace solvane {
namespace {

// Threads of this process with that name, as the system sees them.
int threadsNamed(const QByteArray &name) {
  int count = 0;
  // Linux lists each thread of the process as a directory named by its id, with the thread name in
  // the file comm. The kernel keeps at most 15 characters of a name, so a longer one would never
  // match here.
  for (const QString &task : QDir(u"/proc/self/task"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(u"/proc/self/task/%1/comm"_qs.arg(task));
    // A thread may end between the listing and the open; the open then fails and the thread is not
    // counted. The trim drops the newline that ends comm.
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++count;
  }
  return count;
}

QByteArray tsPackets(int count) {
  QByteArray out;
  // One sync byte and 187 filler bytes make a packet of 188. The filler differs from 0x47, so sync
  // bytes stand at multiples of 188 and nowhere else.
  for (int i = 0; i < count; ++i) out += QByteArray(1, '\x47') + QByteArray(187, '\x10');
  return out;
}

class CheckerWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(threadsNamed(IsolateStreamChecker::kWorkerName), 0); }
  QString url(const QByteArray &path) const { return server.url(QString::fromLatin1(path)).toString(); }

  test::HttpServer server;
};

TEST_F(CheckerWorkerTest, ChecksBeforeTheStartShareOneWorker) {
  server.route("/ts", test::Reply{.body = tsPackets(4), .headers = {{"Content-Type", "video/mp2t"}}});
  QList<QFuture<CheckResult>> checks;
  {
    // The checker lives in an inner block so that the last count runs after its destructor.
    IsolateStreamChecker checker;
    EXPECT_EQ(threadsNamed(IsolateStreamChecker::kWorkerName), 0);  // nothing before the first check
    for (int i = 0; i < 128; ++i) checks.append(checker.check(url("/ts")));
    // Read before the first await, while all 128 checks are still expected to be open.
    EXPECT_EQ(checker.nextSequence(), 128);
    EXPECT_EQ(checker.pendingCount(), 128);
    EXPECT_EQ(threadsNamed(IsolateStreamChecker::kWorkerName), 1);
    for (auto &f : checks) {
      const CheckResult r = test::await(f);
      EXPECT_EQ(r.status, HealthStatus::ok);
      EXPECT_EQ(r.detail, u"ts"_qs);
    }
    EXPECT_EQ(checker.pendingCount(), 0);
    EXPECT_EQ(server.requestsTo("/ts").size(), 128u);
  }
  EXPECT_EQ(threadsNamed(IsolateStreamChecker::kWorkerName), 0);  // gone with its checker
}

TEST_F(CheckerWorkerTest, RepliesOutOfOrderCompleteTheirOwnChecks) {
  // Six different statuses, so a reply paired with the wrong check shows in its detail. The first
  // waits 60 * 6 = 360 ms and the last 60 ms.
  const int statuses[] = {404, 451, 500, 403, 410, 503};
  constexpr int n = std::size(statuses);
  for (int i = 0; i < n; ++i) {
    // Later requests answer sooner.
    server.route(
        "/s/" + QByteArray::number(i),
        test::Reply{.status = statuses[i], .body = "no", .delay = std::chrono::milliseconds(60 * (n - i))});
  }
  IsolateStreamChecker checker;
  QList<QFuture<CheckResult>> checks;
  QList<int> finished;
  QObject context;
  for (int i = 0; i < n; ++i) {
    checks.append(checker.check(url("/s/" + QByteArray::number(i))));
    // The context object makes the continuation run in this thread, so the list needs no lock. It
    // is delivered by the event loop and can lag behind its future, hence the wait further down.
    checks.back().then(&context, [&finished, i](const CheckResult &) { finished.append(i); });
  }
  for (int i = 0; i < n; ++i) {
    const CheckResult r = test::await(checks[i]);
    EXPECT_EQ(r.detail, u"http %1"_qs.arg(statuses[i]));
    EXPECT_EQ(r.status,
              statuses[i] == 403 || statuses[i] == 451 ? HealthStatus::geoBlocked : HealthStatus::dead);
  }
  ASSERT_TRUE(test::waitUntil([&] { return finished.size() == n; }));
  // Which order they came in depends on the machine; the pairing must not.
  SCOPED_TRACE(::testing::PrintToString(finished));
}

TEST_F(CheckerWorkerTest, DisposeSettlesOutstandingChecksAtOnce) {
  server.route("/stall", test::Reply{.body = tsPackets(100), .stallAfter = 0});
  server.route(
      "/late",
      test::Reply{.body = tsPackets(4), .headers = {{"Content-Type", "video/mp2t"}}, .delay = 300ms});
  auto checker = std::make_unique<IsolateStreamChecker>();
  QFuture<CheckResult> first = checker->check(url("/stall"));
  QFuture<CheckResult> second = checker->check(url("/stall"));
  QFuture<CheckResult> third = checker->check(url("/late"));
  // All three requests must have reached the server before dispose(), or the later count of 3
  // could not show that the check after it sends nothing.
  ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 3; }));

  checker->dispose();
  for (auto *f : {&first, &second, &third}) {
    ASSERT_TRUE(f->isFinished());  // at once, without running the event loop
    EXPECT_EQ(f->result().status, HealthStatus::unknown);
    EXPECT_EQ(f->result().detail, u"stopped"_qs);
  }
  EXPECT_EQ(checker->pendingCount(), 0);
  const CheckResult after = test::await(checker->check(url("/late")));
  EXPECT_EQ(after.detail, u"stopped"_qs);
  EXPECT_EQ(server.requestCount(), 3);

  // Whatever the stopped worker still sends is dropped.
  test::waitUntil([] { return false; }, 400ms);
  // The reply to /late was due 300 ms after its request and the wait lasts 400 ms, so it had time
  // to overwrite the result.
  EXPECT_EQ(third.result().detail, u"stopped"_qs);
  checker.reset();
  EXPECT_EQ(threadsNamed(IsolateStreamChecker::kWorkerName), 0);
}

TEST_F(CheckerWorkerTest, DisposeOfAnUnusedCheckerStartsNothing) {
  IsolateStreamChecker checker;
  checker.dispose();
  // A second call must be harmless, also when no worker was ever started.
  checker.dispose();
  EXPECT_EQ(threadsNamed(IsolateStreamChecker::kWorkerName), 0);
  EXPECT_EQ(checker.nextSequence(), 0);
}

TEST_F(CheckerWorkerTest, SchemeRulesHoldInTheWorker) {
  IsolateStreamChecker checker;
  const CheckResult r = test::await(checker.check(u"rtmp://127.0.0.1/live"_qs));
  EXPECT_EQ(r.status, HealthStatus::unknown);
  EXPECT_EQ(r.detail, u"scheme"_qs);
  EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
}  // namespace solvane

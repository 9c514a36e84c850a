// A scan in a process with few file descriptors left. A binary of its own:
// the lowered limit must not reach other tests.
#include "data/health/checker_worker.h"
#include "data/health/health_scanner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace solvane {
namespace {

int openDescriptors() {
  return static_cast<int>(QDir(u"/proc/self/fd"_qs).entryList(QDir::Files | QDir::System).size());
}

// Lowers the soft limit to `room` descriptors above those open now; puts it back.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int room) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(openDescriptors() + room);
    ok_ = setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// 240 working and 60 missing links on one loopback server, asked for with
// the highest concurrency: a working link is never judged dead for want of
// descriptors; it is ok, or left without a verdict for the next scan.
TEST(DescriptorLimit, ScanLeavesLinksUncheckedRatherThanDead) {
  test::TempDir dir;
  AppDatabase db{dir.file(u"health.sqlite"_qs)};
  test::await(db.healthByUrl());  // opened before the limit drops
  test::HttpServer server;
  QByteArray ts(188 * 4, '\0');
  for (int i = 0; i < 4; ++i) ts[i * 188] = 0x47;
  server.route("/live.ts", test::Reply{.body = ts, .headers = {{"Content-Type", "video/mp2t"}}});
  QStringList urls;
  QSet<QString> missing;
  for (int i = 0; i < 300; ++i) {
    const bool gone = i % 5 == 0;
    const QString url = server.url(gone ? u"/gone/%1"_qs.arg(i) : u"/live.ts?n=%1"_qs.arg(i)).toString();
    urls.append(url);
    if (gone) missing.insert(url);
  }

  ScanSummary summary;
  {
    const DescriptorLimit limit(48);
    ASSERT_TRUE(limit.ok());
    EXPECT_LE(checksWithinDescriptorLimit(), 48 / 3);
    HealthScanner scanner(db, HealthScanner::kMaxConcurrency, std::make_shared<IsolateStreamChecker>());
    summary = test::await(scanner.scan(urls), 120s);
  }
  const QHash<QString, StreamHealthData> rows = test::await(db.healthByUrl());
  int ok = 0, dead = 0, unchecked = 0, wronglyDead = 0;
  for (const QString &url : urls) {
    const auto row = rows.constFind(url);
    if (row == rows.constEnd() || row->status == u"unknown"_qs) {
      ++unchecked;
      EXPECT_FALSE(missing.contains(url)) << "a missing link answers 404 whatever the limit";
    } else if (row->status == u"dead"_qs) {
      ++dead;
      if (!missing.contains(url)) ++wronglyDead;
    } else {
      EXPECT_EQ(row->status, u"ok"_qs) << url.toStdString();
      ++ok;
    }
  }
  std::printf("ok %d, dead %d, unchecked %d (working links judged dead: %d)\n", ok, dead, unchecked,
              wronglyDead);
  EXPECT_EQ(wronglyDead, 0);
  EXPECT_EQ(dead, 60);
  EXPECT_EQ(summary.broken, 60);
}

}  // namespace
}  // namespace solvane

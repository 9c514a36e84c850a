/*
 * Drives the recording engine and its job store through whole job lives: added, started, ticked,
 * stopped, failed, removed and read back after a restart. The tests of job states give the engine
 * fake recorders and a clock held in the fixture, so time moves when a test sets it and the next
 * tick makes the engine look. Outcomes are mostly read from disk through a second store, which
 * shows what would survive the end of the program. Two tests run real recorders against a loopback
 * server.
 */
#include "data/recorder/recording_jobs.h"

#include "core/app_log.h"
#include "core/app_paths.h"

#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace solvane {
namespace {

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

const QDateTime kNoon(QDate(2026, 12, 19), QTime(12, 0));

// Builds a job whose title and address follow from its id. The channel name is the same for all,
// so two jobs with one start time want the same file name. Tests with a real recorder replace the
// address.
RecordingJob job(const QString &id, const QDateTime &start, std::optional<QDateTime> end = std::nullopt,
                 const QString &status = QStringLiteral("scheduled")) {
  return RecordingJob{.id = id,
                      .title = "Title " + id,
                      .channelName = "News",
                      .url = "http://127.0.0.1:9/" + id,
                      .headers = {{"User-Agent", "ua"}},
                      .start = start,
                      .end = end,
                      .status = status};
}

// A recorder that records until the test ends it.
class FakeRecorder : public StreamRecorder {
 public:
  // Keeps the arguments for the test to look at and returns a future that stays open until finish
  // or fail. The end time is ignored, which lets a test see whether the engine itself ends a job
  // in time.
  QFuture<QString> record(const QString &url, const QString &basePath, const TextHeaders &,
                          std::optional<QDateTime>) override {
    url_ = url;
    base_ = basePath;
    promise_.start();
    return promise_.future();
  }
  void stop() override { finish(); }
  [[nodiscard]] std::int64_t bytes() const noexcept override { return bytes_; }
  [[nodiscard]] std::optional<QString> path() const override { return file_; }

  // Guarded, so a stop after an end or a failure does nothing. The result goes in before the
  // promise is finished, because a finished QPromise takes no more results.
  void finish() {
    if (finished_) return;
    finished_ = true;
    promise_.addResult(base_ + ".ts");
    promise_.finish();
  }
  void fail(const QString &code) {
    finished_ = true;
    promise_.setException(RecordingException(code));
    promise_.finish();
  }
  std::int64_t bytes_ = 0;
  std::optional<QString> file_;  // once "created"
  QString url_, base_;

 private:
  QPromise<QString> promise_;
  bool finished_ = false;
};

class RecordingEngineTest : public ::testing::Test {
 protected:
  // Builds a new engine over the same directory; a second call in one test plays the next start of
  // the program. Store and engine share the clock, so moving now_ moves both.
  std::unique_ptr<RecordingEngine> engine() {
    return std::make_unique<RecordingEngine>(
        JobStore(dir_.path(), [this] { return now_; }),
        [this] {
          auto r = std::make_unique<FakeRecorder>();
          // The pointer is borrowed: the recorder goes to the engine, and the entry must not be
          // used once the engine has let go of it.
          made_.push_back(r.get());
          return r;
        },
        [this] { return now_; });
  }
  // Reads the job from disk, not from the engine's memory. An unknown id gives a default job, so
  // an empty id in the answer means that no such job is stored.
  RecordingJob stored(const QString &id) {
    for (const RecordingJob &j : JobStore(dir_.path()).load())
      if (j.id == id) return j;
    return {};
  }

  QTemporaryDir dir_;
  QDateTime now_ = kNoon;
  std::vector<FakeRecorder *> made_;
};

TEST(RecordingBaseName, ReplacesUnsafeCharactersAndCaps) {
  const QDateTime start(QDate(2024, 5, 1), QTime(20, 59));
  struct Case {
    QString name, expected;
  } cases[] = {
      {"Channel 7", "Channel 7 2024-05-01 20-59"},
      {"News: 24/7 | HD", "News 24 7 HD 2024-05-01 20-59"},
      {"", "recording 2024-05-01 20-59"},
      {" :/\t\n ", "recording 2024-05-01 20-59"},
      {QStringLiteral("a\x01\x1F\x7F b"), "a b 2024-05-01 20-59"},
      {QString(300, QChar(0x05D0)), QString(100, QChar(0x05D0)) + " 2024-05-01 20-59"},
  };
  // Unsafe characters and the blanks around them shrink to one space: "News: 24/7 | HD" becomes
  // "News 24 7 HD". A name with nothing left is replaced by "recording". The cap counts characters
  // of the name before the date is added: 300 become 100, which here are 200 bytes in UTF-8 and
  // 217 with the date.
  for (const Case &c : cases) EXPECT_EQ(recordingBaseName(c.name, start), c.expected) << c.name.toStdString();
}

TEST(RecordingJobJson, MemberOrderDatesAndTolerantReading) {
  RecordingJob j = job("1", QDateTime(QDate(2024, 5, 1), QTime(20, 59, 1, 5)));
  j.filePath = "/r/a.ts";
  // Compared as text, since the order of the members is part of what is tested and a parsed object
  // would hide it.
  EXPECT_EQ(
      QByteArray::fromStdString(j.toJson().dump()),
      R"({"id":"1","title":"Title 1","channelName":"News","url":"http://127.0.0.1:9/1",)"
      R"("headers":{"User-Agent":"ua"},"start":"2024-05-01T20:59:01.005","end":null,"status":"scheduled",)"
      R"("filePath":"/r/a.ts","bytes":0,"error":null})");
  EXPECT_EQ(RecordingJob::fromJson(nlohmann::json::parse(j.toJson().dump())), j);

  const auto loose = RecordingJob::fromJson(nlohmann::json::parse(
      R"({"id":"2","title":"t","channelName":"c","url":"u","start":"2024-05-01T20:59:00","end":null,)"
      R"("status":"done","bytes":12.7})"));
  EXPECT_TRUE(loose.headers.isEmpty());
  EXPECT_EQ(loose.bytes, 12);
  // A count outside the signed 64-bit range is held to its nearest end. 9.3e18 is just above the
  // maximum of about 9.22e18, and converting such a double directly would be undefined behaviour
  // in C++; 18446744073709551615 fits an unsigned integer and must not turn into -1.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char *bytes;
    std::int64_t read;
  } counts[] = {{"null", 0},
                {"-3", -3},
                {"9223372036854775807", kMax},
                {"18446744073709551615", kMax},
                {"1e300", kMax},
                {"-1e300", kMin},
                {"9.3e18", kMax},
                {"-9.3e18", kMin}};
  for (const auto &c : counts) {
    const std::string text = std::string(R"({"id":"2","title":"t","channelName":"c","url":"u",)") +
                             R"("start":"2024-05-01T20:59:00","status":"done","bytes":)" + c.bytes + "}";
    EXPECT_EQ(RecordingJob::fromJson(nlohmann::json::parse(text)).bytes, c.read) << c.bytes;
  }
  // Not text, or a date the file could not hold in local time.
  for (const char *start : {"5", R"("0001-01-01T00:00:00+14:00")", R"("9999-12-31T23:59:59.9999")"}) {
    const std::string text =
        std::string(R"({"id":"2","title":"t","channelName":"c","url":"u","status":"done","start":)") + start +
        "}";
    EXPECT_THROW((void)RecordingJob::fromJson(nlohmann::json::parse(text)), std::exception) << start;
  }
}

TEST_F(RecordingEngineTest, StoreRoundTripDropsOldFinishedJobsAndKeepsABadFile) {
  JobStore store(dir_.path(), [this] { return now_; });
  EXPECT_TRUE(store.load().isEmpty());
  // Age alone does not drop a job: "old" and "oldScheduled" both start eight days back, but the
  // finished one goes and the scheduled one stays. The failed job of six days ago is still young
  // enough.
  const QList<RecordingJob> jobs{job("old", kNoon.addDays(-8), {}, "done"),
                                 job("oldScheduled", kNoon.addDays(-8)),
                                 job("recent", kNoon.addDays(-6), {}, "failed")};
  ASSERT_TRUE(store.save(jobs));
  const QList<RecordingJob> back = store.load();
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back.at(0), jobs.at(1));
  EXPECT_EQ(back.at(1), jobs.at(2));
  EXPECT_FALSE(QFile::exists(store.filePath() + ".tmp"));

  // Unchanged text is not written again.
  QFile::remove(store.filePath());
  EXPECT_TRUE(store.save(jobs));
  // With the file taken away, a save that succeeds and leaves no file proves that the store
  // compared the text with what it saved last.
  EXPECT_FALSE(QFile::exists(store.filePath()));

  // The start is a number where text is expected, which makes the whole list unreadable. The store
  // then begins empty, and saving a new list must leave the old bytes beside it as .bad.
  const QByteArray bad = R"([{"id":"1","title":"t","channelName":"c","url":"u","start":7,"status":"done"}])";
  writeFile(store.filePath(), bad);
  JobStore again(dir_.path());
  EXPECT_TRUE(again.load().isEmpty());
  ASSERT_TRUE(again.save({job("new", kNoon)}));
  EXPECT_EQ(readAll(store.filePath() + ".bad"), bad);
  EXPECT_EQ(again.load().size(), 1);
}

// jobs.json.tmp leading to /dev/full: every write fails as on a full disk.
TEST_F(RecordingEngineTest, AFailedWriteLeavesNoTemporaryFile) {
  JobStore store(dir_.path(), [this] { return now_; });
  const QString tmp = store.filePath() + ".tmp";
  ASSERT_TRUE(QFile::link("/dev/full", tmp));
  EXPECT_FALSE(store.save({job("a", kNoon)}));
  EXPECT_FALSE(QFileInfo(tmp).isSymLink());
  EXPECT_FALSE(QFile::exists(store.filePath()));
  // The same jobs as before: had the store noted the failed text as saved, it would skip this
  // write as unchanged and leave no file.
  ASSERT_TRUE(store.save({job("a", kNoon)}));  // tried again, and now it works
  EXPECT_EQ(store.load().size(), 1);
}

TEST_F(RecordingEngineTest, TransitionsOfScheduledJobs) {
  auto e = engine();
  // A job begins when its start is reached, here at once. "later" waits for 13:00, "cancel" for
  // 12:01, and "missed" ended at 11:00, so it fails without getting a recorder. That leaves one
  // recorder for four jobs.
  e->add(job("now", kNoon));
  e->add(job("later", kNoon.addSecs(3600), kNoon.addSecs(7200)));
  e->add(job("missed", kNoon.addSecs(-7200), kNoon.addSecs(-3600)));
  e->add(job("cancel", kNoon.addSecs(60)));
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(made_[0]->url_, "http://127.0.0.1:9/now");
  EXPECT_EQ(made_[0]->base_, dir_.filePath("News 2026-12-19 12-00"));
  EXPECT_EQ(stored("now").status, "recording");
  EXPECT_EQ(stored("missed").status, "failed");
  EXPECT_EQ(stored("missed").error, "missed");
  EXPECT_EQ(e->current()->id, "now");

  e->stop("cancel");
  EXPECT_EQ(stored("cancel").status, "cancelled");

  made_[0]->bytes_ = 4096;
  e->tick();
  EXPECT_EQ(stored("now").bytes, 4096);

  // At 13:00 "later" begins beside the job still running. "cancel" is past its start of 12:01 as
  // well, but two recorders in all show that a cancelled job is not started.
  now_ = kNoon.addSecs(3600);
  e->tick();
  ASSERT_EQ(made_.size(), 2u);
  made_[1]->fail("http:403");
  e->stop("now");
  ASSERT_TRUE(
      test::waitUntil([&] { return stored("now").status == "done" && stored("later").status == "failed"; }));
  EXPECT_EQ(stored("now").filePath, dir_.filePath("News 2026-12-19 12-00.ts"));
  EXPECT_EQ(stored("later").error, "http:403");
  EXPECT_FALSE(e->hasPendingWork());
}

TEST_F(RecordingEngineTest, ARecordingJobReadsInterruptedAtTheNextStart) {
  {
    auto e = engine();
    e->add(job("a", kNoon));
    EXPECT_EQ(stored("a").status, "recording");
    // The program ends here; the engine's recorders end with it.
  }
  // Killed after its recorder wrote more than the last save counted: the
  // file tells. A job whose file is gone keeps its count.
  RecordingJob a = job("a", kNoon, {}, "recording");
  a.filePath = dir_.filePath("a.ts");
  a.bytes = 100;
  writeFile(*a.filePath, QByteArray(12'345, 'x'));
  RecordingJob b = job("b", kNoon, {}, "recording");
  b.filePath = dir_.filePath("gone.ts");
  b.bytes = 100;
  // Written before the engine is made, because the engine takes its jobs from the store when it is
  // constructed.
  JobStore(dir_.path()).save({a, b});
  auto e = engine();
  EXPECT_EQ(e->jobs().at(0).status, "interrupted");
  EXPECT_EQ(e->jobs().at(0).bytes, 12'345);
  EXPECT_EQ(e->jobs().at(1).status, "interrupted");
  EXPECT_EQ(e->jobs().at(1).bytes, 100);
}

// The engine holds a recorder to its job's end, should the recorder not end itself.
TEST_F(RecordingEngineTest, ARunningJobPastItsEndIsStopped) {
  auto e = engine();
  e->add(job("a", kNoon, kNoon.addSecs(3600)));
  ASSERT_EQ(made_.size(), 1u);
  // One second before the end the job must still run; at exactly the end it is stopped. The fake
  // ends nothing by itself, so the stop comes from the engine's tick.
  now_ = kNoon.addSecs(3599);
  e->tick();
  EXPECT_EQ(stored("a").status, "recording");
  now_ = kNoon.addSecs(3600);
  e->tick();
  ASSERT_TRUE(test::waitFor("the job to end", [&] { return stored("a").status == "done"; }));
}

// The file is linked while it is written, so a job cut short by the end of
// the program (read back as "interrupted") or by a full disk names it.
TEST_F(RecordingEngineTest, AJobNamesItsFileFromTheStartAndAFullDiskIsLogged) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  {
    auto e = engine();
    e->add(job("a", kNoon));
    made_[0]->file_ = dir_.filePath("News 2026-12-19 12-00.ts");
    e->tick();
    EXPECT_EQ(stored("a").status, "recording");
    EXPECT_EQ(stored("a").filePath, dir_.filePath("News 2026-12-19 12-00.ts"));
  }

  // Empties the list, so that the next engine does not take up "a" as an interrupted job.
  JobStore(dir_.path()).save({});
  auto e = engine();
  e->add(job("b", kNoon));
  // The path is set after add and no tick follows, so the engine must ask the recorder for it when
  // the failure arrives.
  made_.back()->file_ = dir_.filePath("News 2026-12-19 12-00 (2).ts");
  made_.back()->fail("diskFull");
  ASSERT_TRUE(test::waitUntil([&] { return stored("b").status == "failed"; }));
  EXPECT_EQ(stored("b").error, "diskFull");
  EXPECT_EQ(stored("b").filePath, dir_.filePath("News 2026-12-19 12-00 (2).ts"));
  const std::optional<QString> log = AppLog::file().result();
  ASSERT_TRUE(log);
  EXPECT_TRUE(readAll(*log).contains(
      "recording stopped, the disk is full: " +
      QDir::toNativeSeparators(dir_.filePath("News 2026-12-19 12-00 (2).ts")).toUtf8()));
}

// With a real recorder on a loopback stream: the job names its file as soon
// as it exists (a program killed before the next tick leaves no file that no
// job names), a stop ends it as done with nothing in the log, and a stream
// broken off fails it with what came kept and counted.
TEST_F(RecordingEngineTest, ARealRecordingNamesItsFileAtOnceAndEndsAsItsStreamDid) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  const QByteArray packet = QByteArray("\x47\x1F\xFF\x10", 4) + QByteArray(184, '\xFF');
  test::HttpServer server;
  server.route("/live", {.body = packet.repeated(50), .endless = true});
  server.route("/cut",
               {.body = packet.repeated(20), .headers = {{"Content-Length", "100000"}}, .noLength = true});
  RecordingEngine e(JobStore(dir_.path(), [this] { return now_; }), {}, [this] { return now_; });

  RecordingJob live = job("live", kNoon);
  live.url = server.url("/live").toString();
  e.add(live);
  const QString file = dir_.filePath("News 2026-12-19 12-00.ts");
  // No tick is called in this test, so the name must reach the store when the file is created.
  ASSERT_TRUE(test::waitFor("the job to name its file", [&] { return stored("live").filePath == file; }));
  EXPECT_EQ(stored("live").status, "recording");
  e.stop("live");
  ASSERT_TRUE(test::waitFor("the stop", [&] { return stored("live").status == "done"; }));
  EXPECT_EQ(stored("live").bytes, QFileInfo(file).size());
  EXPECT_GT(stored("live").bytes, 0);

  RecordingJob cut = job("cut", kNoon);
  cut.url = server.url("/cut").toString();
  e.add(cut);
  ASSERT_TRUE(test::waitFor("the failure", [&] { return stored("cut").status == "failed"; }));
  EXPECT_EQ(stored("cut").error, "endedEarly");
  // Same channel and start as the first job, hence the same base name; the finished file is kept
  // and this one gets (2).
  EXPECT_EQ(stored("cut").filePath, dir_.filePath("News 2026-12-19 12-00 (2).ts"));
  EXPECT_EQ(stored("cut").bytes, packet.size() * 20);
  EXPECT_EQ(QFileInfo(dir_.filePath("News 2026-12-19 12-00 (2).ts")).size(), packet.size() * 20);

  const std::optional<QString> log = AppLog::file().result();
  ASSERT_TRUE(log);
  const QByteArray lines = readAll(*log);
  EXPECT_FALSE(lines.contains("abandoned")) << lines.toStdString();
  EXPECT_FALSE(lines.contains("cancelled")) << lines.toStdString();
  EXPECT_TRUE(
      lines.contains("recording ended early, the recorded part was kept: " +
                     QDir::toNativeSeparators(dir_.filePath("News 2026-12-19 12-00 (2).ts")).toUtf8()))
      << lines.toStdString();
}

// A real job on a stream that goes silent ends at its end time, with the
// file's size as its count; the recorder's silence limit (30 s) is far off.
TEST_F(RecordingEngineTest, ARealJobEndsAtItsEndTimeOnASilentStream) {
  const QByteArray packet = QByteArray("\x47\x1F\xFF\x10", 4) + QByteArray(184, '\xFF');
  test::HttpServer server;
  server.route("/live", {.body = packet.repeated(100), .stallAfter = packet.size() * 30});
  // Runs on the real clock, since the end is two seconds of real time away. The stall comes after
  // 30 whole packets, 5640 bytes, and the wait of 12 seconds stays below the silence limit, so
  // that limit cannot be what ends the job.
  RecordingEngine e(JobStore(dir_.path()));
  RecordingJob live = job("live", QDateTime::currentDateTime(), QDateTime::currentDateTime().addSecs(2));
  live.url = server.url("/live").toString();
  e.add(live);
  ASSERT_TRUE(test::waitFor(
      "the end", [&] { return stored("live").status == "done"; }, std::chrono::seconds(12)));
  ASSERT_TRUE(stored("live").filePath);
  EXPECT_EQ(stored("live").bytes, packet.size() * 30);
  EXPECT_EQ(QFileInfo(*stored("live").filePath).size(), packet.size() * 30);
}

TEST_F(RecordingEngineTest, RemovingARecordingJobIgnoresItsLateCompletion) {
  auto e = engine();
  e->add(job("a", kNoon));
  e->add(job("b", kNoon));
  FakeRecorder *a = made_[0];
  a->bytes_ = 7;
  e->remove("a");  // stops the recorder; its completion finds no job
  // The condition is never met: this waits out the 50 ms to let the completion of the removed job
  // arrive.
  test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
  ASSERT_EQ(e->jobs().size(), 1);
  EXPECT_EQ(e->jobs().at(0).id, "b");
  EXPECT_EQ(stored("b").status, "recording");
  EXPECT_EQ(stored("a").id, "");
}

}  // namespace
}  // namespace solvane

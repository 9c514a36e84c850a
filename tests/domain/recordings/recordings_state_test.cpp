/*
 * Checks what the recordings screen shows: which jobs appear and in what order, their labels,
 * sizes and times, and the recorded files found in a folder. Most tests call plain functions with
 * fixed times, so results do not depend on the day they run. The last test goes through a provider
 * scope with a real service and shows the job list moving from the folder's file to the engine
 * once init() has run.
 */
#include "domain/recordings/recordings_lists.h"

#include "domain/recordings/recording_service.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

const AppLocalizations &en() { return AppLocalizations::forLanguage(Language::en); }

// Builds a job whose title equals its id. The channel name is fixed, and the expected job lines
// and file names below rely on it.
RecordingJob job(const QString &id, const QString &status, const QDateTime &start) {
  return RecordingJob{.id = id,
                      .title = id,
                      .channelName = "News",
                      .url = "http://127.0.0.1:9/" + id,
                      .start = start,
                      .status = status};
}

QStringList ids(const QList<RecordingJob> &jobs) {
  QStringList out;
  for (const RecordingJob &j : jobs) out << j.id;
  return out;
}

// Running and scheduled jobs come first by start time: the one begun 600 seconds ago, then the one
// an hour ahead. Failures follow if they are recent, with the limit somewhere between 47 and 49
// hours. Cancelled, finished and interrupted jobs are left out.
TEST(RecordingsScreen, ShowsActiveJobsByStartThenRecentFailures) {
  const QDateTime now(QDate(2026, 12, 19), QTime(12, 0));
  const QList<RecordingJob> jobs = {
      job("failed47h", "failed", now.addSecs(-47 * 3600)),
      job("later", "scheduled", now.addSecs(3600)),
      job("failed49h", "failed", now.addSecs(-49 * 3600)),
      job("cancelled", "cancelled", now),
      job("done", "done", now),
      job("interrupted", "interrupted", now),
      job("running", "recording", now.addSecs(-600)),
  };
  EXPECT_EQ(ids(shownJobs(jobs, now)), (QStringList{"running", "later", "failed47h"}));
}

TEST(RecordingsScreen, LabelsSizesAndTimes) {
  // Units step at 1024: 1536 MB is 1.50 GB with two decimals, while 1023 MB stays in MB with one
  // decimal and a thousands separator. 5,347,738 / 1,048,576 gives 5.1. Russian changes both the
  // unit's name and the decimal sign.
  const struct {
    Language language;
    std::int64_t bytes;
    const char *text;
  } sizes[] = {{Language::en, 1536LL << 20, "1.50 GB"},
               {Language::en, 5'347'738, "5.1 MB"},
               {Language::en, 1023LL << 20, "1,023.0 MB"},
               {Language::ru, 5'347'738, "5,1 МБ"},
               {Language::ru, 1536LL << 20, "1,50 ГБ"}};
  for (const auto &c : sizes) {
    EXPECT_EQ(sizeText(c.language, c.bytes), QString::fromUtf8(c.text))
        << languageCode(c.language).toStdString() << " " << c.bytes;
  }

  // The hour appears once there is one and is not padded: 3599 seconds is still 59:59, while 3725
  // = 3600 + 2 * 60 + 5 reads 1:02:05.
  const struct {
    std::int64_t seconds;
    const char *text;
  } durations[] = {{0, "00:00"}, {65, "01:05"}, {3599, "59:59"}, {3725, "1:02:05"}, {7384, "2:03:04"}};
  for (const auto &c : durations) EXPECT_EQ(durationText(std::chrono::seconds(c.seconds)), c.text);

  const QDateTime start(QDate(2024, 5, 1), QTime(20, 59));
  RecordingJob j = job("1", "failed", start);
  // Known error codes get a text of their own. "missed" has none and falls back to the plain
  // "Failed", as does the status "cancelled".
  const struct {
    QString status;
    std::optional<QString> error;
    const char *label;
  } labels[] = {
      {"scheduled", {}, "Scheduled"},
      {"recording", {}, "Recording now"},
      {"done", {}, "Finished"},
      {"interrupted", {}, "Interrupted (the recorded part was kept)"},
      {"failed", "encrypted", "This channel is encrypted and can't be recorded"},
      {"failed", "diskFull", "Disk full (the recorded part was kept)"},
      {"failed", "endedEarly", "The connection ended early (the recorded part was kept)"},
      {"failed", "missed", "Failed"},
      {"cancelled", {}, "Failed"},
  };
  for (const auto &c : labels) {
    j.status = c.status;
    j.error = c.error;
    EXPECT_EQ(statusLabel(en(), j), c.label) << c.status.toStdString();
  }

  EXPECT_EQ(recordingTimeText(en(), start), "Wed, May 1 20:59");
  j.status = "recording";
  j.bytes = 1536LL << 20;
  EXPECT_EQ(jobLine(en(), j), "News · Wed, May 1 20:59 · Recording now · 1.50 GB");
  // The byte count is still set from the step above, but a scheduled job leaves the size out of
  // its line.
  j.status = "scheduled";
  EXPECT_EQ(jobLine(en(), j), "News · Wed, May 1 20:59 · Scheduled");
}

// Makes a small file with a given modification time. The time is set after closing, since the
// write would otherwise replace it with the present. utime works in whole seconds, so times closer
// together than that could not be told apart.
void touch(const QString &path, const QDateTime &modified) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  const utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(RecordingsScreen, ListsRecordedFilesNewestFirst) {
  QTemporaryDir dir;
  const QDateTime t(QDate(2026, 12, 1), QTime(10, 0));
  touch(dir.filePath("old.ts"), t);
  touch(dir.filePath("new.mp4"), t.addDays(2));
  touch(dir.filePath("middle.ts"), t.addDays(1));
  // The suffix is matched by case, so this file is not listed, nor are those with other suffixes.
  touch(dir.filePath("upper.TS"), t);
  touch(dir.filePath("notes.txt"), t);
  touch(dir.filePath("jobs.json"), t);
  QDir(dir.path()).mkdir("sub");
  // Files in subfolders are not listed themselves, but a link to one is. The link takes the time
  // of its target, three days after t, which puts it ahead of new.mp4.
  touch(dir.filePath("sub/inner.ts"), t.addDays(3));
  ASSERT_TRUE(QFile::link(dir.filePath("sub/inner.ts"), dir.filePath("linked.ts")));
  // A folder is skipped even when its name ends like a recording.
  QDir(dir.path()).mkdir("folder.ts");

  QStringList names;
  for (const RecordingFile &f : listRecordingFiles(dir.path())) names << QFileInfo(f.path).fileName();
  EXPECT_EQ(names, (QStringList{"linked.ts", "new.mp4", "middle.ts", "old.ts"}));
}

// The file name is built from the channel name and the start time, with 20:59 written as 20-59. A
// number in brackets may follow, as in "(2)", but no other text, so "extra" and "(x)" do not
// match. Once the job is done the same file no longer counts as its own.
TEST(RecordingsScreen, FileOfARunningRecording) {
  const QDateTime start(QDate(2024, 5, 1), QTime(20, 59));
  RecordingJob j = job("1", "recording", start);
  const struct {
    const char *file;
    bool ofJob;
  } cases[] = {
      {"/r/News 2024-05-01 20-59.ts", true},      {"/r/News 2024-05-01 20-59 (2).mp4", true},
      {"/r/News 2024-05-01 21-00.ts", false},     {"/r/News 2024-05-01 20-59 extra.ts", false},
      {"/r/News 2024-05-01 20-59 (x).ts", false},
  };
  for (const auto &c : cases) EXPECT_EQ(fileOfRecordingJob(c.file, j), c.ofJob) << c.file;
  j.status = "done";
  EXPECT_FALSE(fileOfRecordingJob("/r/News 2024-05-01 20-59.ts", j));
}

// A folder chosen while a job records must not hide that job: the list is
// the running engine's, not the new folder's job file.
TEST(RecordingsScreen, JobsComeFromTheRunningEngineWhateverTheFolder) {
  QTemporaryDir dir;
  const QString first = dir.filePath("first");
  const QString second = dir.filePath("second");
  // The service stays on the first folder while the setting below names the second, so the ids in
  // the list tell which of the two it came from.
  auto service = std::make_shared<RecordingService>([&] { return recordingsDir(first); });
  ProviderScope scope({
      prefsProvider.overrideWithValue(PreferenceStore::load(dir.filePath("preferences.json"))),
      recordingServiceProvider.overrideWithValue(service),
  });
  // The marker keeps a list that is still loading or has failed apart from one that is empty.
  const auto jobIds = [&] {
    const auto value = scope.read(recordingJobsProvider);
    return value.hasValue() ? ids(*value.value()) : QStringList{"(no value)"};
  };

  // Before the engine exists, the folder's job file.
  JobStore(second).save({job("stored", "done", QDateTime::currentDateTime())});
  test::await(scope.notifier(recordingsDirProvider).set(second));
  EXPECT_EQ(jobIds(), QStringList{"stored"});
  EXPECT_EQ(*scope.read(recordingsFolderProvider), second);

  // From here the engine's own jobs count: "stored" from the second folder disappears and "later"
  // takes its place. The new list need not be there at once, so the check waits up to five seconds
  // for it.
  test::await(service->init());
  service->add(job("later", "scheduled", QDateTime::currentDateTime().addSecs(3600)));
  EXPECT_TRUE(test::waitUntil([&] { return jobIds() == QStringList{"later"}; }, 5s))
      << jobIds().join(",").toStdString();
  service->dispose();
}

}  // namespace
}  // namespace solvane

/*
 * Takes a recording service through its life: adding a job before init() leaves it without an
 * engine, init() creates one and a second init() keeps it, and each later change is checked by
 * loading the job file afresh.
 */
#include "domain/recordings/recording_service.h"

#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(RecordingService, ActsOnlyAfterInitAndKeepsOneEngine) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("deep/Recordings");
  RecordingService service([&] { return recordingsDir(folder); });
  // Starts an hour ahead, so no recording begins during the test.
  const RecordingJob job{.id = "1",
                         .title = "t",
                         .channelName = "c",
                         .url = "http://127.0.0.1:9/x",
                         .start = QDateTime::currentDateTime().addSecs(3600)};
  service.add(job);  // no engine yet
  EXPECT_EQ(service.engine(), nullptr);

  test::await(service.init());
  RecordingEngine *engine = service.engine();
  ASSERT_NE(engine, nullptr);
  test::await(service.init());
  EXPECT_EQ(service.engine(), engine);

  service.add(job);
  EXPECT_EQ(JobStore(folder).load().size(), 1);
  // Stopping keeps the entry and marks it as cancelled; it takes remove() to delete it from the
  // file.
  service.stop("1");
  EXPECT_EQ(JobStore(folder).load().at(0).status, "cancelled");
  service.remove("1");
  EXPECT_TRUE(JobStore(folder).load().isEmpty());
  service.dispose();
}

}  // namespace
}  // namespace solvane

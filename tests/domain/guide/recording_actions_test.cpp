/*
 * Checks how recording jobs are made from a channel and a programme, and how a running one is
 * found again. The jobs are plain values computed from the arguments, with now passed in, so no
 * recorder, database or clock is involved. The link order matters: a scheduled job takes the first
 * link, while recording at once uses the link it is given.
 */
#include "domain/guide/recording_actions.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Keeps the order of the addresses as the link order. The user agent on each row is what must turn
// up in the job's headers.
MergedChannel channelWith(const QStringList &urls) {
  MergedChannel channel{.key = "news", .name = "News"};
  for (const QString &url : urls) {
    auto row = std::make_shared<Channel>();
    row->setUrl(url);
    row->userAgent = "ua";
    channel.links.push_back(StreamLink{.channel = row});
  }
  return channel;
}

TEST(RecordingActions, ScheduleStartsAMinuteEarlyButNotBeforeNow) {
  const QDateTime now(QDate(2026, 12, 19), QTime(20, 0));
  const MergedChannel channel = channelWith({"http://a/best", "http://a/other"});
  struct Case {
    int startMinutes, stopMinutes;
    QDateTime expectedStart;
    bool later;
  } cases[] = {
      {-10, 30, now, false},
      {60, 120, now.addSecs(3600 - 60), true},
  };
  for (const Case &c : cases) {
    EpgProgram programme;
    programme.title = "Match";
    programme.start = now.addSecs(c.startMinutes * 60);
    programme.stop = now.addSecs(c.stopMinutes * 60);
    const ScheduledRecording s = scheduledRecordingJob(channel, programme, now);
    EXPECT_EQ(s.job.start, c.expectedStart);
    // Two minutes are added after the programme's stop, so the first row ends at 20:32.
    EXPECT_EQ(s.job.end, programme.stop.addSecs(120));
    EXPECT_EQ(s.startsLater, c.later);
    EXPECT_EQ(s.job.title, "Match");
    EXPECT_EQ(s.job.url, "http://a/best");
    EXPECT_EQ(s.job.headers, (TextHeaders{{"User-Agent", "ua"}}));
    EXPECT_EQ(s.job.status, "scheduled");
  }
  // Without a programme the title comes from the channel and the end stays open.
  const RecordingJob now_ = recordNowJob(channel, *channel.links.at(1).channel, now);
  EXPECT_EQ(now_.title, "News");
  EXPECT_EQ(now_.url, "http://a/other");
  EXPECT_FALSE(now_.end);
}

TEST(RecordingActions, ActiveRecordingIsARecordingJobOnOneOfTheLinks) {
  const MergedChannel channel = channelWith({"http://a/1", "http://a/2"});
  const auto jobOn = [](const QString &url, const QString &status) {
    return RecordingJob{.id = url + status, .url = url, .status = status};
  };
  // Both conditions must hold: a scheduled job on one of the links is not active, and a running
  // job on another address belongs to some other channel.
  EXPECT_EQ(activeRecordingFor({jobOn("http://a/2", "scheduled")}, channel), std::nullopt);
  EXPECT_EQ(activeRecordingFor({jobOn("http://b/1", "recording")}, channel), std::nullopt);
  EXPECT_EQ(activeRecordingFor({jobOn("http://a/1", "done"), jobOn("http://a/2", "recording")}, channel)->url,
            "http://a/2");
}

}  // namespace
}  // namespace solvane

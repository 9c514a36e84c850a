/*
 * Builds the jobs for recording at once or by programme, and finds the running job of a channel. A
 * job carries its link's address and headers, and that address is what later ties it back to a
 * channel.
 */
#include "features/guide/state/recording_actions.h"

#include "data/db/app_database.h"

namespace solvane {

// No end is given here, which leaves the job open-ended.
RecordingJob recordNowJob(const MergedChannel &channel, const Channel &link, const QDateTime &now) {
  return RecordingJob{.id = newJobId(),
                      .title = channel.name,
                      .channelName = channel.name,
                      .url = link.url,
                      .headers = httpHeaders(link),
                      .start = now};
}

ScheduledRecording scheduledRecordingJob(const MergedChannel &channel, const EpgProgram &programme,
                                         const QDateTime &now) {
  // For a programme from 20:00 to 21:00, asking at 19:30 gives 19:59 to 21:02 and startsLater
  // true. Asking at 20:10 moves the start to 20:10 and startsLater is false.
  QDateTime start = programme.start.addSecs(-60);
  if (start < now) start = now;
  // The channel must have at least one link, as front() on an empty list is undefined.
  const Channel &link = *channel.links.front().channel;
  return {.job = RecordingJob{.id = newJobId(),
                              .title = programme.title,
                              .channelName = channel.name,
                              .url = link.url,
                              .headers = httpHeaders(link),
                              .start = start,
                              .end = programme.stop.addSecs(120)},
          .startsLater = start > now};
}

std::optional<RecordingJob> activeRecordingFor(const QList<RecordingJob> &jobs,
                                               const MergedChannel &channel) {
  for (const RecordingJob &job : jobs) {
    if (job.status != QLatin1String("recording")) continue;
    for (const StreamLink &link : channel.links)
      if (link.channel->url == job.url) return job;
  }
  return std::nullopt;
}

}  // namespace solvane

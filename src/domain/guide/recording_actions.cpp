/*
 * Builds recording jobs and passes them to the recording service. The builders take the time as an
 * argument and touch no service; the actions read the clock, call a builder and return a text key.
 * Finding a running recording works by comparing stream addresses with the job list.
 */
#include "domain/guide/recording_actions.h"

#include "data/db/app_database.h"
#include "domain/recordings/recording_service.h"
#include "domain/recordings/recordings_lists.h"

namespace solvane {

// No end is set here, unlike in a scheduled job, so the recording has no planned stop.
RecordingJob recordNowJob(const MergedChannel &channel, const Channel &link, const QDateTime &now) {
  return RecordingJob{.id = newJobId(),
                      .title = channel.name,
                      .channelName = channel.name,
                      .url = link.url().toString(),
                      .headers = httpHeaders(link),
                      .start = now};
}

ScheduledRecording scheduledRecordingJob(const MergedChannel &channel, const EpgProgram &programme,
                                         const QDateTime &now) {
  QDateTime start = programme.start.addSecs(-60);
  // A 20:00-21:00 programme scheduled at 19:00 records 19:59 to 21:02. Scheduled at 20:15 it
  // starts at 20:15, and startsLater is false.
  if (start < now) start = now;
  // The channel must have a link here; scheduleRecording checks that before it calls.
  const Channel &link = *channel.links.front().channel;
  return {.job = RecordingJob{.id = newJobId(),
                              .title = programme.title,
                              .channelName = channel.name,
                              .url = link.url().toString(),
                              .headers = httpHeaders(link),
                              .start = start,
                              .end = programme.stop.addSecs(120)},
          .startsLater = start > now};
}

std::optional<RecordingJob> activeRecordingFor(const QList<RecordingJob> &jobs,
                                               const MergedChannel &channel) {
  for (const RecordingJob &job : jobs) {
    if (job.status != QLatin1String("recording")) continue;
    // A match on one link is enough, so the recording is found even if it runs on a link other
    // than the first.
    for (const StreamLink &link : channel.links)
      if (link.channel->url() == job.url) return job;
  }
  return std::nullopt;
}

QString recordNow(ProviderScope &scope, const MergedChannel &channel, const Channel &link) {
  scope.read(recordingServiceProvider)->add(recordNowJob(channel, link, QDateTime::currentDateTime()));
  return QStringLiteral("recordingStarted");
}

QString scheduleRecording(ProviderScope &scope, const MergedChannel &channel, const EpgProgram &programme) {
  if (channel.links.empty()) return {};  // nothing to record
  ScheduledRecording s = scheduledRecordingJob(channel, programme, QDateTime::currentDateTime());
  scope.read(recordingServiceProvider)->add(std::move(s.job));
  return s.startsLater ? QStringLiteral("recordingScheduled") : QStringLiteral("recordingStarted");
}

QString stopRecording(ProviderScope &scope, const RecordingJob &job) {
  scope.read(recordingServiceProvider)->stop(job.id);
  return QStringLiteral("recordingStopped");
}

std::optional<RecordingJob> activeRecordingFor(ProviderScope &scope, const MergedChannel &channel) {
  const AsyncValue<QList<RecordingJob>> jobs = scope.read(recordingJobsProvider);
  // A job list that has not loaded yet gives the same answer as no recording.
  if (!jobs.hasValue()) return std::nullopt;
  return activeRecordingFor(*jobs.value(), channel);
}

}  // namespace solvane

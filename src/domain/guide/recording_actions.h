#pragma once

// The recording actions of the player and the programme sheet, as the jobs
// they hand to the recording service.
//
//   const QString key = recordNow(scope, channel, *link.channel);   // the snack bar's text key
//   snack(l.text(key));
//
// The job builders below are what the actions add; tests call them with a
// fixed clock.

#include "data/channels/channel_merge.h"
#include "data/db/rows.h"
#include "data/recorder/recording_jobs.h"
#include "domain/providers/provider.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace solvane {

// Until stopped, from now, titled by the channel.
[[nodiscard]] RecordingJob recordNowJob(const MergedChannel &channel, const Channel &link,
                                        const QDateTime &now);

struct ScheduledRecording {
  RecordingJob job;
  bool startsLater = false;  // "recordingScheduled" rather than "recordingStarted"
};

// From a minute before the programme (not before now) to two minutes after
// it, on the channel's best link.
[[nodiscard]] ScheduledRecording scheduledRecordingJob(const MergedChannel &channel,
                                                       const EpgProgram &programme, const QDateTime &now);

// The first recording job on one of the channel's link addresses.
[[nodiscard]] std::optional<RecordingJob> activeRecordingFor(const QList<RecordingJob> &jobs,
                                                             const MergedChannel &channel);

// The actions of the player's record button and the programme sheet, on the
// scope's recording service. Each returns the text key of its snack bar
// ("recordingStarted", "recordingScheduled", "recordingStopped"); the
// service does nothing before its init, and the snack bar still shows.
// Scheduling on a channel without links does nothing and gives no key.
QString recordNow(ProviderScope &scope, const MergedChannel &channel, const Channel &link);
QString scheduleRecording(ProviderScope &scope, const MergedChannel &channel, const EpgProgram &programme);
QString stopRecording(ProviderScope &scope, const RecordingJob &job);
// The channel's running recording in the current job list.
[[nodiscard]] std::optional<RecordingJob> activeRecordingFor(ProviderScope &scope,
                                                             const MergedChannel &channel);

}  // namespace solvane

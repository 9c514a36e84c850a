#pragma once

// The recording actions of the player and the programme sheet, as the jobs
// they hand to the recording service.
//
//   service->add(recordNowJob(channel, *link.channel, QDateTime::currentDateTime()));
//   const ScheduledRecording s = scheduledRecordingJob(channel, programme, now);

#include "data/channels/channel_merge.h"
#include "data/db/rows.h"
#include "data/recorder/recording_jobs.h"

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

}  // namespace solvane

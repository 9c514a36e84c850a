#pragma once

// What the recordings screen and the player's record button read: the job
// list, the recorded files of the recordings folder, the chosen folder, and
// the texts of the screen's rows.
//
//   scope.listen(recordingJobsProvider, ...);   // again every 2 s
//   scope.listen(recordingFilesProvider, ...);  // again every 3 s
//   scope.notifier(recordingsDirProvider).set(path);  // both lists restart there

#include "data/recorder/recording_jobs.h"
#include "domain/providers/provider.h"
#include "domain/settings/settings.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace solvane {

struct RecordingFile {
  QString path;
  QDateTime modified;
  std::int64_t size = 0;
  bool operator==(const RecordingFile &) const = default;
};

// The "recordingsDir" preference: the folder the user chose, none for the
// default one.
class RecordingsDirSetting : public TextSetting {
 public:
  RecordingsDirSetting();
};

extern const NotifierProvider<RecordingsDirSetting> recordingsDirProvider;

// The recordings folder the lists read (created when missing); fails when it
// cannot be created.
extern const Provider<QString> recordingsFolderProvider;

// The jobs: those of the running engine while the recording service has
// one, so a job that records stays listed whatever folder is chosen;
// otherwise "jobs.json" of the recordings folder. At once and every 2 s.
extern const StreamProvider<QList<RecordingJob>> recordingJobsProvider;

// The ".ts" and ".mp4" files directly in the recordings folder, newest
// first. At once and every 3 s.
extern const StreamProvider<QList<RecordingFile>> recordingFilesProvider;

[[nodiscard]] QList<RecordingFile> listRecordingFiles(const QString &folder);

// Whether `file` may be the file that the recording `job` writes into (its
// base name, with or without the " (n)" a name clash adds).
[[nodiscard]] bool fileOfRecordingJob(const QString &file, const RecordingJob &job);

// Active jobs by start, then failed jobs that started less than two whole
// days before `now`, in list order.
[[nodiscard]] QList<RecordingJob> shownJobs(const QList<RecordingJob> &jobs, const QDateTime &now);

// The language's data size in units of 1024 ("5.1 MB", "1.50 GB", in
// Russian "5,1 МБ"): one decimal below a gigabyte, two from it.
[[nodiscard]] QString sizeText(Language language, std::int64_t bytes);

// The status word of a job in the interface language.
[[nodiscard]] QString statusLabel(const AppLocalizations &l, const RecordingJob &job);

// "MMMEd" and "Hm" of the language, joined by a blank.
[[nodiscard]] QString recordingTimeText(const AppLocalizations &l, const QDateTime &time);

// The second line of a job's card: channel, start, status and, while it
// records, its size so far, joined by " · ".
[[nodiscard]] QString jobLine(const AppLocalizations &l, const RecordingJob &job);
// The second line of a file's card: modification time and size.
// With `job`, the job that wrote the file, when it did not finish: its status.
[[nodiscard]] QString fileLine(const AppLocalizations &l, const RecordingFile &file,
                               const RecordingJob *job = nullptr);

// "01:05", "1:02:05".
[[nodiscard]] QString durationText(std::chrono::milliseconds duration);

}  // namespace solvane

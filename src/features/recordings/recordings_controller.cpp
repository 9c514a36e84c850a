/*
 * Builds the rows of the recordings page from the job list, the file list and the folder, and
 * carries out the page's commands. update() matches files against jobs to decide which file is
 * still being written and which was cut short, then hands both row lists to their models and
 * signals only a changed folder itself. The commands do not edit the rows: they act on the
 * service, the disk or the stored folder, and deleteFile() invalidates the file list so that it is
 * read again. That method also relies on the deletable flag which the last update() left in the
 * file model.
 */
#include "features/recordings/recordings_controller.h"

#include "core/detach.h"
#include "domain/models/model_roles.h"
#include "domain/recordings/recording_service.h"
#include "domain/settings/language.h"

#include <QFile>
#include <QFileInfo>

namespace solvane {

namespace {

// Ties each role number to its QML name and row field. data() and roleNames() both read this
// table, so a new role needs an entry here besides the enum. Delegates use the quoted names, and
// renaming one breaks them.
const ModelRoles<RecordingJobRow> kRecordingJobsRoles{
    {RecordingJobsModel::JobIdRole, "jobId", &RecordingJobRow::id},
    {RecordingJobsModel::TitleRole, "title", &RecordingJobRow::title},
    {RecordingJobsModel::LineRole, "line", &RecordingJobRow::line},
    {RecordingJobsModel::KindRole, "kind", &RecordingJobRow::kind},
    {RecordingJobsModel::ActiveRole, "active", &RecordingJobRow::active},
};

}  // namespace

QVariant RecordingJobsModel::data(const QModelIndex &index, int role) const {
  return kRecordingJobsRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> RecordingJobsModel::roleNames() const { return kRecordingJobsRoles.names(); }

namespace {

const ModelRoles<RecordingFileRow> kRecordingFilesRoles{
    {RecordingFilesModel::PathRole, "path", &RecordingFileRow::path},
    {RecordingFilesModel::NameRole, "name", &RecordingFileRow::name},
    {RecordingFilesModel::FileNameRole, "fileName", &RecordingFileRow::fileName},
    {RecordingFilesModel::LineRole, "line", &RecordingFileRow::line},
    {RecordingFilesModel::DeletableRole, "deletable", &RecordingFileRow::deletable},
};

}  // namespace

QVariant RecordingFilesModel::data(const QModelIndex &index, int role) const {
  return kRecordingFilesRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> RecordingFilesModel::roleNames() const { return kRecordingFilesRoles.names(); }

RecordingsController::RecordingsController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(recordingJobsProvider);
  watch(recordingFilesProvider);
  watch(recordingsFolderProvider);
  watch(localizationsProvider);
  recomputeNow();
}

void RecordingsController::update() {
  const auto l10n = readSafely(localizationsProvider);
  // `l` refers to the texts held through l10n, so l10n has to stay in scope for as long as `l` is
  // used.
  const AppLocalizations &l = l10n ? **l10n : AppLocalizations::forLanguage(kFallbackLanguage);
  // A list that fails (an unusable folder) shows as empty, not as a failure
  // of the page.
  const auto jobsValue = readSafely(recordingJobsProvider);
  const auto filesValue = readSafely(recordingFilesProvider);
  const QList<RecordingJob> jobs =
      jobsValue && jobsValue->hasValue() ? *jobsValue->value() : QList<RecordingJob>{};
  const QList<RecordingFile> files =
      filesValue && filesValue->hasValue() ? *filesValue->value() : QList<RecordingFile>{};

  std::vector<RecordingJobRow> jobRows;
  for (const RecordingJob &job : shownJobs(jobs, QDateTime::currentDateTime())) {
    // The card knows three kinds, so an inactive job is shown as "failed" whatever its status: an
    // "interrupted" one, for example, loses that word here.
    const QString kind = job.active() ? job.status : QStringLiteral("failed");
    jobRows.push_back({job.id, job.title, jobLine(l, job), kind, job.active()});
  }
  jobs_.showJobs(std::move(jobRows));

  std::vector<RecordingFileRow> fileRows;
  for (const RecordingFile &file : files) {
    const QFileInfo info(file.path);
    // A finished job names its file; only a file no finished job claims can
    // be the one a running job writes into (a running job names its file too).
    const bool finished = std::any_of(jobs.cbegin(), jobs.cend(), [&](const RecordingJob &job) {
      // Any status other than "recording" counts as finished here, including "interrupted",
      // provided the job names exactly this path.
      return job.filePath == file.path && job.status != QLatin1String("recording");
    });
    // A finished claim wins: if an interrupted job names a.ts, the file stays deletable without
    // asking whether a running job matches it.
    const bool recording = !finished && std::any_of(jobs.cbegin(), jobs.cend(), [&](const RecordingJob &job) {
      return fileOfRecordingJob(file.path, job);
    });
    // A recording the program's close cut short says so.
    const auto interrupted = std::find_if(jobs.cbegin(), jobs.cend(), [&](const RecordingJob &job) {
      return job.filePath == file.path && job.status == QLatin1String("interrupted");
    });
    // The pointer leads into the local `jobs` list, which is not changed while the rows are built.
    // Null tells fileLine that no interrupted job names this file.
    fileRows.push_back({file.path, info.completeBaseName(), info.fileName(),
                        fileLine(l, file, interrupted == jobs.cend() ? nullptr : &*interrupted), !recording});
  }
  files_.showFiles(std::move(fileRows));

  // Until the folder is known the footer shows nothing after ": ".
  QString folder;
  if (scope()) {
    // A folder that cannot be read leaves the text empty and is logged, while the job and file
    // rows set above stay in place.
    try {
      folder = *scope()->read(recordingsFolderProvider);
    } catch (...) {
      logSwallowed("recordings folder");
    }
  }
  if (folder != folder_) {
    folder_ = folder;
    emit changed();
  }
}

void RecordingsController::stopJob(const QString &id) {
  if (const auto service = readSafely(recordingServiceProvider)) (*service)->stop(id);
}

void RecordingsController::removeJob(const QString &id) {
  if (const auto service = readSafely(recordingServiceProvider)) (*service)->remove(id);
}

// Deletes only a path that the current file list contains, compared as exact text. The provider's
// list decides whether the file is known, and the model's row decides whether it may go.
bool RecordingsController::deleteFile(const QString &path) {
  const auto value = readSafely(recordingFilesProvider);
  if (!value || !value->hasValue()) return false;
  const QList<RecordingFile> &files = *value->value();
  if (std::none_of(files.cbegin(), files.cend(), [&](const RecordingFile &f) { return f.path == path; }))
    return false;
  // The deletable flag exists only in the rows, so it is as old as the last update(). A path
  // without a row is not held back by this loop.
  for (int i = 0; i < files_.rowCount(); ++i) {
    const QModelIndex index = files_.index(i);
    if (files_.data(index, RecordingFilesModel::PathRole).toString() == path &&
        !files_.data(index, RecordingFilesModel::DeletableRole).toBool())
      return false;
  }
  // The list is invalidated only after a successful removal; a failed one returns false and leaves
  // the row standing.
  if (!QFile::remove(path)) return false;
  // The list starts again at once.
  if (scope()) scope()->invalidate(recordingFilesProvider);
  return true;
}

void RecordingsController::chooseFolder(const QUrl &folder) {
  // toLocalFile() gives an empty path for a URL that is not a local file, and that must not be
  // stored as the folder.
  if (!scope() || !folder.isLocalFile()) return;
  detach(scope()->notifier(recordingsDirProvider).set(folder.toLocalFile()));
}

}  // namespace solvane

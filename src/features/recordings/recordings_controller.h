#pragma once

// The "My recordings" page for QML: the jobs to show, the recorded files and
// the folder, and the page's commands.
//
//   RecordingsController { id: c }
//   Repeater { model: c.jobs }      // jobId, title, line, kind, active
//   Repeater { model: c.files }     // path, name, fileName, line, deletable

#include "domain/graph/provider_controller.h"
#include "domain/models/keyed_list_model.h"
#include "domain/recordings/recordings_lists.h"

#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <vector>

namespace solvane {

struct RecordingJobRow {
  QString id, title, line;
  QString kind;  // "recording", "scheduled" or "failed" (the card's icon)
  bool active = false;
  bool operator==(const RecordingJobRow &) const = default;
};

class RecordingJobsModel : public KeyedListModel<RecordingJobsModel, RecordingJobRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the recordings page")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles { JobIdRole = Qt::UserRole + 1, TitleRole, LineRole, KindRole, ActiveRole };
  Q_ENUM(Roles)
  using Row = RecordingJobRow;
  using KeyedListModel::KeyedListModel;

  void showJobs(std::vector<Row> rows) {
    if (sync(std::move(rows))) emit countChanged();
  }
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  static const QString &keyOf(const Row &row) { return row.id; }

 signals:
  void countChanged();
};

struct RecordingFileRow {
  QString path, name, fileName, line;
  bool deletable = true;  // false while a job still records into it
  bool operator==(const RecordingFileRow &) const = default;
};

class RecordingFilesModel : public KeyedListModel<RecordingFilesModel, RecordingFileRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the recordings page")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles { PathRole = Qt::UserRole + 1, NameRole, FileNameRole, LineRole, DeletableRole };
  Q_ENUM(Roles)
  using Row = RecordingFileRow;
  using KeyedListModel::KeyedListModel;

  void showFiles(std::vector<Row> rows) {
    if (sync(std::move(rows))) emit countChanged();
  }
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  static const QString &keyOf(const Row &row) { return row.path; }

 signals:
  void countChanged();
};

class RecordingsController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(solvane::RecordingJobsModel *jobs READ jobs CONSTANT)
  Q_PROPERTY(solvane::RecordingFilesModel *files READ files CONSTANT)
  Q_PROPERTY(QString folder READ folder NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit RecordingsController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] RecordingJobsModel *jobs() { return &jobs_; }
  [[nodiscard]] RecordingFilesModel *files() { return &files_; }
  [[nodiscard]] QString folder() const { return folder_; }

  Q_INVOKABLE void stopJob(const QString &id);
  Q_INVOKABLE void removeJob(const QString &id);
  // Deletes a listed file; false when it is not listed, still recording or
  // cannot be deleted.
  Q_INVOKABLE bool deleteFile(const QString &path);
  // A folder picked by the user; anything but a local folder is ignored.
  Q_INVOKABLE void chooseFolder(const QUrl &folder);
  // The address the file player opens for a listed file.
  Q_INVOKABLE QString fileUrl(const QString &path) const { return QUrl::fromLocalFile(path).toString(); }

 signals:
  void changed();

 protected:
  void update() override;

 private:
  RecordingJobsModel jobs_;
  RecordingFilesModel files_;
  QString folder_;
};

}  // namespace solvane

#pragma once

// Recording jobs, their file "jobs.json" and the engine that runs them.
//
//   RecordingEngine engine(JobStore(folder));
//   engine.add(job);      // starts at once when its start has come
//   engine.tick();        // every 2 s: due jobs start, byte counts, save
//
// Everything runs on the thread that owns the engine; recorders work on pool
// threads and report back through the engine's event loop.

#include "data/recorder/stream_recorder.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace solvane {

struct RecordingJob {
  QString id;
  QString title;
  QString channelName;
  QString url;
  TextHeaders headers;
  QDateTime start;
  std::optional<QDateTime> end;
  QString status = QStringLiteral("scheduled");
  std::optional<QString> filePath;
  std::int64_t bytes = 0;
  std::optional<QString> error;

  [[nodiscard]] bool active() const {
    return status == QLatin1String("scheduled") || status == QLatin1String("recording");
  }
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // Throws on a member of the wrong type.
  [[nodiscard]] static RecordingJob fromJson(const nlohmann::json &json);
  bool operator==(const RecordingJob &) const = default;
};

// "2024-05-01T20:59:00.000", local time without zone.
[[nodiscard]] QString jobDateText(const QDateTime &time);

// The file name of a recording without folder and extension:
// "Channel 7 2024-05-01 20-59".
[[nodiscard]] QString recordingBaseName(const QString &channelName, const QDateTime &start);

// The current time in microseconds since the epoch, in decimal.
[[nodiscard]] QString newJobId();

class JobStore {
 public:
  explicit JobStore(QString folder, std::function<QDateTime()> now = &QDateTime::currentDateTime);

  [[nodiscard]] const QString &folder() const { return folder_; }
  [[nodiscard]] QString filePath() const;
  // Never fails: an unreadable file reads as empty. A file that exists but
  // does not read is copied to "jobs.json.bad" before it is first replaced.
  [[nodiscard]] QList<RecordingJob> load();
  // Writes through "jobs.json.tmp" and a rename; skips a text it last wrote.
  // False when the write failed (the next save tries again).
  bool save(const QList<RecordingJob> &jobs);

 private:
  QString folder_;
  std::function<QDateTime()> now_;
  std::optional<QByteArray> lastText_;
  bool keepBadFile_ = false;
};

class RecordingEngine : public QObject {
  Q_OBJECT
 public:
  using RecorderFactory = std::function<std::unique_ptr<StreamRecorder>()>;

  explicit RecordingEngine(JobStore store, RecorderFactory recorders = {},
                           std::function<QDateTime()> now = &QDateTime::currentDateTime);
  ~RecordingEngine() override;

  [[nodiscard]] QList<RecordingJob> jobs();
  [[nodiscard]] std::optional<RecordingJob> current();
  [[nodiscard]] bool hasPendingWork();
  [[nodiscard]] const JobStore &store() const { return store_; }

  void tick();
  void add(RecordingJob job);
  void stop(const QString &id);
  void remove(const QString &id);

 signals:
  void jobsChanged();

 private:
  void ensureLoaded();
  void start(RecordingJob &job);
  void fileCreated(const QString &id, const QString &path);
  void finish(const QString &id, StreamRecorder *recorder, const QString *path, const QString *error);
  RecordingJob *find(const QString &id);
  void save();

  JobStore store_;
  RecorderFactory recorders_;
  std::function<QDateTime()> now_;
  QList<RecordingJob> jobs_;
  std::map<QString, std::unique_ptr<StreamRecorder>> running_;
  bool loaded_ = false;
};

}  // namespace solvane

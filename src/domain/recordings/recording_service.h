#pragma once

// The recording engine of the running program, which the start-up job
// starts and the recording actions and lists reach.

#include "data/recorder/recording_jobs.h"
#include "domain/providers/provider.h"

#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace solvane {

// Owns the recording engine while the program runs and ticks it every 2 s.
// Until init has made the engine, add, stop and remove do nothing.
class RecordingService {
 public:
  // `folder` gives the recordings folder when init runs; none: the default.
  explicit RecordingService(std::function<QString()> folder = {});
  virtual ~RecordingService();
  RecordingService(const RecordingService &) = delete;
  RecordingService &operator=(const RecordingService &) = delete;

  // Loads the stored jobs and starts the tick. A second call (the start-up
  // job runs again after a restore) keeps the running engine.
  virtual QCoro::Task<void> init();
  void add(RecordingJob job);
  void stop(const QString &id);
  void remove(const QString &id);
  void dispose();
  // None until init.
  [[nodiscard]] RecordingEngine *engine() const { return engine_.get(); }

 private:
  std::function<QString()> folder_;
  std::unique_ptr<RecordingEngine> engine_;
  std::unique_ptr<QTimer> timer_;
};

// The recordings folder: `chosen` when set, else "Recordings" in the
// application-support folder; created when missing. Throws Error when it
// cannot be created.
[[nodiscard]] QString recordingsDir(const std::optional<QString> &chosen);

extern const Provider<std::shared_ptr<RecordingService>> recordingServiceProvider;

}  // namespace solvane

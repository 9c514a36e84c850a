#pragma once

// The guide and recording services that the start-up job starts, and the
// channel a reminder left to open. Guide download and recording are not part
// of this build yet: the services complete at once.

#include "app/providers/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace solvane {

class EpgController : public Notifier<bool> {  // true while a guide refresh runs
 public:
  // A full guide refresh when the last one is 12 hours old and the
  // connection rule allows it.
  virtual QCoro::Task<void> autoRefresh();

 protected:
  bool build() override { return false; }
};

class ReminderService {
 public:
  virtual ~ReminderService() = default;
  // Prepares reminder notifications; nothing to prepare on the desktop.
  virtual QCoro::Task<void> init();
};

class RecordingService {
 public:
  virtual ~RecordingService() = default;
  // Loads the stored recording jobs and starts the engine's tick.
  virtual QCoro::Task<void> init();
};

// The channel key to open after a reminder notification was chosen; nothing
// sets it on the desktop. The root shell opens it and sets it back to none.
class PendingChannel : public Notifier<std::optional<QString>> {
 public:
  void set(std::optional<QString> key) { setState(std::move(key)); }

 protected:
  std::optional<QString> build() override { return std::nullopt; }
};

extern const NotifierProvider<EpgController> epgControllerProvider;
extern const Provider<std::shared_ptr<ReminderService>> reminderServiceProvider;
extern const Provider<std::shared_ptr<RecordingService>> recordingServiceProvider;
extern const NotifierProvider<PendingChannel> pendingChannelProvider;

}  // namespace solvane

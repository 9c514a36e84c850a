#pragma once

// The guide and recording services that the start-up job starts, and the
// channel a reminder left to open. Reminders and recording are not part of
// this build yet: their services complete at once.

#include "app/providers/provider.h"
#include "features/guide/state/epg_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace solvane {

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

extern const Provider<std::shared_ptr<ReminderService>> reminderServiceProvider;
extern const Provider<std::shared_ptr<RecordingService>> recordingServiceProvider;
extern const NotifierProvider<PendingChannel> pendingChannelProvider;

}  // namespace solvane

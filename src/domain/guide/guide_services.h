#pragma once

// The guide services that the start-up job starts, and the channel a
// reminder's notice left to open.

#include "domain/guide/epg_controller.h"
#include "domain/guide/reminders.h"
#include "domain/providers/provider.h"

#include <QString>

#include <optional>

namespace solvane {

// The channel key to open after the Watch action of a reminder's notice.
// The root shell opens it and sets it back to none.
class PendingChannel : public Notifier<std::optional<QString>> {
 public:
  void set(std::optional<QString> key) { setState(std::move(key)); }

 protected:
  std::optional<QString> build() override { return std::nullopt; }
};

extern const NotifierProvider<PendingChannel> pendingChannelProvider;

}  // namespace solvane

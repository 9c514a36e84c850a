#pragma once

// The self-update state and its check. Self-update is not part of this build
// yet: there is no manifest to fetch, so a check always ends up to date.

#include "app/providers/provider.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace solvane {

// One applicable update.
struct UpdateInfo {
  int versionCode = 0;
  QString versionName;
};

struct UpdateState {
  bool checking = false;
  // The update found by the last check.
  std::optional<UpdateInfo> info;
  // True only after a finished check that found no applicable update.
  bool upToDate = false;
};

class UpdateController : public Notifier<UpdateState> {
 public:
  // Checks for an update unless a check is running. Never fails.
  virtual QFuture<void> check();

 protected:
  UpdateState build() override { return {}; }
};

extern const NotifierProvider<UpdateController> updateControllerProvider;

}  // namespace solvane

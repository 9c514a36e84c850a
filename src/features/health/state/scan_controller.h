#pragma once

// The stream-health services that the start-up job and the channel screens
// use. Link checking is not part of this build yet: these controllers keep
// their documented state and complete at once.

#include "app/providers/provider.h"
#include "data/health/health_scanner.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane {

struct ScanState {
  std::optional<ScanProgress> progress;  // set exactly while a scan runs
  bool operator==(const ScanState &) const = default;
};

class ScanController : public Notifier<ScanState> {
 public:
  // Probes exactly these addresses; nothing while a scan runs or for none.
  virtual QCoro::Task<void> start(QStringList onlyUrls);
  // The automatic scan of due links when the settings allow it; completes
  // when that scan has ended. Never fails.
  virtual QCoro::Task<void> autoStart();

 protected:
  ScanState build() override { return {}; }
};

class ReplacementController : public Notifier<bool> {  // true while a run is in progress
 public:
  // The daily replacement-link search when the settings allow it; completes
  // when it has ended.
  virtual QCoro::Task<void> autoRun();

 protected:
  bool build() override { return false; }
};

extern const NotifierProvider<ScanController> scanControllerProvider;
extern const NotifierProvider<ReplacementController> replacementControllerProvider;

}  // namespace solvane

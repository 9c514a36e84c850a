/*
 * Completes every scan and replacement coroutine at once without changing the controllers' state,
 * and defines the two providers that give access to them. The addresses given to start() are not
 * used.
 */
#include "features/health/state/scan_controller.h"

namespace solvane {

QCoro::Task<void> ScanController::start(QStringList onlyUrls) {
  (void)onlyUrls;
  co_return;
}

QCoro::Task<void> ScanController::autoStart() { co_return; }

QCoro::Task<void> ReplacementController::autoRun() { co_return; }

const NotifierProvider<ScanController> scanControllerProvider("scanControllerProvider");
const NotifierProvider<ReplacementController> replacementControllerProvider("replacementControllerProvider");

}  // namespace solvane

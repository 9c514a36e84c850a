/*
 * Publishes two states in one synchronous call, checking and then up to date, so the returned
 * future is already finished.
 */
#include "features/update/state/update_controller.h"

namespace solvane {

QFuture<void> UpdateController::check() {
  if (!state()->checking) {
    setState(UpdateState{.checking = true});
    setState(UpdateState{.upToDate = true});
  }
  return QtFuture::makeReadyFuture();
}

const NotifierProvider<UpdateController> updateControllerProvider("updateControllerProvider");

}  // namespace solvane

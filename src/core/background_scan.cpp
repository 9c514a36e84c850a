/*
 * Returns finished futures without starting any work; the argument is ignored.
 */
#include "core/background_scan.h"

namespace solvane {

QFuture<void> initBackgroundScan() { return QtFuture::makeReadyFuture(); }

QFuture<void> scheduleBackgroundScan(bool /*enabled*/) { return QtFuture::makeReadyFuture(); }

}  // namespace solvane

#pragma once

#include <QFuture>

namespace solvane {

// Start-up hook of background health scanning; there is no system scheduler
// on the desktop, so it completes at once.
QFuture<void> initBackgroundScan();

// Schedules or cancels the periodic background scan; nothing to schedule on
// the desktop, so it completes at once.
QFuture<void> scheduleBackgroundScan(bool enabled);

}  // namespace solvane

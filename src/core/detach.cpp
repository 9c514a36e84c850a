/*
 * Logs the text of describeCurrent(), empty when no exception is being handled.
 */
#include "core/detach.h"

#include "core/error.h"

namespace solvane {

void logCurrentException() { logUncaughtAsyncError(describeCurrent()); }

}  // namespace solvane

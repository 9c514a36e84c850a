#include "core/detach.h"

#include <QException>

namespace solvane {

void logCurrentException() {
  try {
    throw;
  } catch (const std::exception &e) {
    logUncaughtAsyncError(QString::fromUtf8(e.what()));
  } catch (...) {
    logUncaughtAsyncError(QStringLiteral("unknown error"));
  }
}

}  // namespace solvane

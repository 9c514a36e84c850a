#pragma once

#include <QCoro/QCoroTask>

class QQuickView;

namespace solvane {

// The application entry: prepares the process-wide services in order and then
// hands the root application to the engine of `view`. Runs once, on the
// user-interface thread. The command-line arguments are not read.
[[nodiscard]] QCoro::Task<void> appMain(QQuickView &view);

}  // namespace solvane

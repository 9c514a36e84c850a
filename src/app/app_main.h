#pragma once

#include <QFuture>

#include <QCoro/QCoroTask>

class QQuickView;

namespace solvane {

// The application entry: prepares the process-wide services in order and then
// hands the root application to the engine of `view`. Runs once, on the
// user-interface thread. The command-line arguments are not read. A failure
// of a step (the media engine, the preference store) ends it there, leaving
// the window empty; callers detach it, so the failure reaches the log.
[[nodiscard]] QCoro::Task<void> appMain(QQuickView &view);

// Whether the device is a television: never on the desktop.
[[nodiscard]] QFuture<bool> detectTv();

// The bounds of the logo image cache.
inline constexpr int kImageCacheCount = 400;
inline constexpr qint64 kImageCacheBytes = 48LL * 1024 * 1024;

}  // namespace solvane

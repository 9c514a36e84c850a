#pragma once

#include <QFuture>
#include <QStringList>

#include <QCoro/QCoroTask>

class QQmlEngine;
class QQuickView;

namespace solvane {

// The application entry: prepares the process-wide services in order and then
// hands the root application to the engine of `view`. Runs once, on the
// user-interface thread. The command-line arguments are not read. A failure
// of a step (the media engine, the preference store) ends it there, leaving
// the window empty; callers detach it, so the failure reaches the log. When a
// QML module is missing, the log names it and the window shows an error page
// instead of the application.
[[nodiscard]] QCoro::Task<void> appMain(QQuickView &view);

// The QML modules the screens import, with those the toolkit's own controls
// import in turn (the non-native file dialog needs the folder list model).
[[nodiscard]] const QStringList &qmlModulesUsed();

// Those of `modules` that `engine` cannot import. A missing one would leave a
// screen blank or crash the program where it is first used (the file dialog),
// so the program checks them all before showing anything.
[[nodiscard]] QStringList missingQmlModules(QQmlEngine &engine, const QStringList &modules);

// Whether the device is a television: never on the desktop.
[[nodiscard]] QFuture<bool> detectTv();

// The bounds of the logo image cache.
inline constexpr int kImageCacheCount = 400;
inline constexpr qint64 kImageCacheBytes = 48LL * 1024 * 1024;

}  // namespace solvane

#pragma once

// The application log: `tovin.log` in the application-support folder, one
// entry per line ("<local ISO-8601 time> <message>"), appended and flushed per
// entry, emptied at the first resolution of a run when larger than 512 KiB.
// An entry that cannot reach the file goes to standard error instead.
// No operation fails towards its caller. Safe from any thread; each entry is
// written whole, so concurrent entries never mix.

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <optional>

namespace solvane {

class AppLog {
 public:
  AppLog() = delete;

  static constexpr qint64 kTruncateAbove = 524'288;

  // Writes the start line ("--- start v1.5.5 <system> <system version>") and
  // installs the error hooks: framework errors (critical and fatal messages,
  // QML warnings) become "QT " entries and are then passed on to the handler
  // that was installed before.
  static QFuture<void> init();

  // Appends one entry, its links redacted (redactLinks: no password, token or
  // account path reaches the file). The returned future is finished on
  // return; awaiting it is optional.
  static QFuture<void> write(const QString &message);

  // The log file's path, or none when it cannot be resolved (the next call
  // tries again).
  static QFuture<std::optional<QString>> file();

  // The entry time: local, milliseconds, microseconds only when not zero.
  [[nodiscard]] static QString formatTime(const QDateTime &time, int microseconds = 0);
  // "<system> <version>": "windows <version>" on Windows, else the platform's own name.
  [[nodiscard]] static QString systemText();

  // Forgets the resolved file, so the next write resolves (and maybe empties)
  // it again. For tests.
  static void resetForTesting();
};

// Writes the entry of an error that nothing awaited: "ASYNC " + text + a line
// feed + the stack trace ("null": none is available).
void logUncaughtAsyncError(const QString &text);

// Only inside a catch block that lets the failure go: writes one entry,
// "<where>: " + what() of the caught exception ("unknown error" for a value
// that is no std::exception).
void logSwallowed(const char *where);

}  // namespace solvane

/*
 * Turns messages, Qt errors and swallowed exceptions into timestamped entries in one file. Every
 * route ends in AppLog::write(), which redacts and formats the entry, then takes gMutex to resolve
 * the path and append, falling back to standard error. init() writes the start line and hooks Qt's
 * message handler, which logs the serious messages and passes all of them on. The work is
 * synchronous; the futures returned are already finished.
 */
#include "core/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSysInfo>

#include <chrono>
#include <cstdio>

#include "core/app_paths.h"
#include "core/error.h"
#include "core/stream_links.h"
#include "core/version.h"

namespace solvane {
namespace {

QMutex gMutex;
std::optional<QString> gFile;  // guarded by gMutex
QtMessageHandler gPreviousHandler = nullptr;
// Set while this thread logs a Qt message. A framework error raised by that write would otherwise
// enter write() again and block on gMutex, which is not recursive. Other threads keep logging
// meanwhile.
thread_local bool tInsideHandler = false;

template <typename T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}

QFuture<void> readyVoid() { return QtFuture::makeReadyFuture(); }

// Resolves the file; gMutex must be held.
std::optional<QString> resolveLocked() {
  // A cached path skips the size check below, so a file that outgrows the limit during a run is
  // not cut until a later resolution.
  if (gFile) return gFile;
  const QString dir = paths::appSupportDir();
  // A failure is not cached: gFile stays empty and the next call tries again.
  if (dir.isEmpty() || !QDir().mkpath(dir)) return std::nullopt;
  const QString path = QDir(dir).filePath(QStringLiteral("tovin.log"));
  gFile = path;
  const QFileInfo info(path);
  // A file of exactly 524288 bytes is kept; one byte more empties it.
  if (info.exists() && info.size() > AppLog::kTruncateAbove) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
  }
  return gFile;
}

bool isFrameworkError(QtMsgType type, const QMessageLogContext &context) {
  if (type == QtCriticalMsg || type == QtFatalMsg) return true;
  if (type != QtWarningMsg) return false;
  // The QML engine reports binding, type and loading errors as warnings that
  // name the document they come from.
  const QLatin1String file(context.file ? context.file : "");
  // A warning from "qrc:/Page.qml" is logged, while one from "main.cpp" in the category "default"
  // is not.
  return file.startsWith(QLatin1String("qrc:")) || file.startsWith(QLatin1String("file:")) ||
         file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js")) ||
         QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qml"));
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (!tInsideHandler && isFrameworkError(type, context)) {
    tInsideHandler = true;
    // Qt hands over no stack; the QML engine's messages name their place.
    AppLog::write(QStringLiteral("QT ") + message);
    tInsideHandler = false;
  }
  // Runs for unlogged messages too. The entry is written first, so a fatal message is in the log
  // before Qt aborts.
  if (gPreviousHandler) {
    gPreviousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

QString AppLog::formatTime(const QDateTime &time, int microseconds) {
  QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // Padding to three digits keeps the fraction right: 123 ms and 45 us give ".123045", where
  // unpadded digits would read ".12345".
  if (microseconds > 0) text += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
  return text;
}

QString AppLog::systemText() {
#ifdef Q_OS_WIN
  const QString name = QStringLiteral("windows");
#else
  const QString name = QSysInfo::kernelType();
#endif
  QString version = QSysInfo::prettyProductName();
  if (!QSysInfo::kernelVersion().isEmpty()) version += QLatin1Char(' ') + QSysInfo::kernelVersion();
  return name + QLatin1Char(' ') + version;
}

QFuture<void> AppLog::init() {
  write(QStringLiteral("--- start v") + QLatin1String(kAppVersion) + QLatin1Char(' ') + systemText());
  static bool installed = false;
  // Installing twice would return messageHandler as its own predecessor, and it would then call
  // itself without end. The start line is still written on each call.
  if (!installed) {
    installed = true;
    gPreviousHandler = qInstallMessageHandler(&messageHandler);
  }
  return readyVoid();
}

QFuture<void> AppLog::write(const QString &message) {
  using namespace std::chrono;
  // Taken before the lock, so entries from competing threads can land slightly out of time order.
  const auto now = system_clock::now();
  const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(micros / 1000);
  // Every entry passes here, so no link reaches the file with its secrets.
  const QByteArray line =
      (formatTime(time, static_cast<int>(micros % 1000)) + QLatin1Char(' ') + redactLinks(message)).toUtf8() +
      '\n';

  QMutexLocker lock(&gMutex);
  const auto path = resolveLocked();
  // One unbuffered append per entry: the whole line reaches the file in one write.
  bool written = false;
  if (path) {
    // Opened anew for each entry, so a log deleted during the run is created again by the next
    // one.
    QFile file(*path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      // A short write counts as failure: the whole line then goes to standard error, even if part
      // of it reached the file.
      written = file.write(line) == line.size();
      file.close();
    }
  }
  // A log that cannot be written must not swallow the entry.
  if (!written) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
  }
  return readyVoid();
}

QFuture<std::optional<QString>> AppLog::file() {
  QMutexLocker lock(&gMutex);
  // Asking for the path can itself create the folder or empty an oversized log.
  return ready(resolveLocked());
}

void AppLog::resetForTesting() {
  QMutexLocker lock(&gMutex);
  gFile.reset();
}

void logUncaughtAsyncError(const QString &text) {
  // Passed as one message, so no other thread's entry can come between the text and its second
  // line.
  AppLog::write(QStringLiteral("ASYNC ") + text + QStringLiteral("\nnull"));
}

void logSwallowed(const char *where) {
  AppLog::write(QString::fromUtf8(where) + QStringLiteral(": ") + describeCurrent());
}

}  // namespace solvane

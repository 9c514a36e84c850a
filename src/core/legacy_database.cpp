/*
 * Brings the database over in one pass: resolve both folders, leave early if there is nothing to
 * do, copy under a temporary name, rename. The early returns come before mkpath and the copy.
 * Failures travel as exceptions to a single handler, which cleans up, logs and returns false.
 */
#include "core/legacy_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <stdexcept>

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/error.h"

namespace solvane {
namespace {

bool plainCopy(const QString &from, const QString &to, QString *error) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) {
    *error = source.errorString();
    return false;
  }
  QFile target(to);
  if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    *error = target.errorString();
    return false;
  }
  // The copy goes through one buffer of 1 MiB, so memory use does not grow with the database.
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = source.read(buffer.data(), buffer.size());
    if (n < 0) {
      *error = source.errorString();
      return false;
    }
    if (n == 0) break;
    if (target.write(buffer.constData(), n) != n) {
      *error = target.errorString();
      return false;
    }
  }
  // QFile buffers writes, so a full disk may show only here; closing in the destructor would lose
  // that error.
  if (!target.flush()) {
    *error = target.errorString();
    return false;
  }
  return true;
}

}  // namespace

bool moveDesktopDatabase(const FileCopier &copy) {
  QString tempPath;
  try {
    const QString supportDir = paths::appSupportDir();
    if (supportDir.isEmpty()) throw std::runtime_error("the application-support folder cannot be resolved");
    const QString target = QDir(supportDir).filePath(QLatin1String(kDatabaseFileName));
    if (QFileInfo::exists(target)) return false;
    const QString documents = paths::documentsDir();
    if (documents.isEmpty()) throw std::runtime_error("the documents folder cannot be resolved");
    const QString legacy = QDir(documents).filePath(QLatin1String(kDatabaseFileName));
    if (!QFileInfo(legacy).isFile()) return false;

    if (!QDir().mkpath(supportDir)) {
      throw std::runtime_error(("cannot create " + QDir::toNativeSeparators(supportDir)).toStdString());
    }
    // Set before the copy starts, so the handler can remove a partial file. The random part keeps
    // two runs from sharing a name.
    tempPath = target + QStringLiteral(".copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    const bool copied = copy ? copy(legacy, tempPath, &error) : plainCopy(legacy, tempPath, &error);
    if (!copied) throw std::runtime_error(error.isEmpty() ? "copy failed" : error.toStdString());
    // QFile::rename refuses to overwrite, so a target that has appeared since the check above is
    // kept and the copy is discarded.
    if (!QFile::rename(tempPath, target)) {
      throw std::runtime_error(
          ("cannot rename the copy to " + QDir::toNativeSeparators(target)).toStdString());
    }
    // An empty path tells the handler that no temporary file is left to remove.
    tempPath.clear();
    AppLog::write(QStringLiteral("moved database from Documents to ") + QDir::toNativeSeparators(target));
    return true;
  } catch (...) {
    if (!tempPath.isEmpty()) QFile::remove(tempPath);
    AppLog::write(QStringLiteral("database move failed: ") + describeCurrent());
    return false;
  }
}

}  // namespace solvane

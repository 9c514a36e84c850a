/*
 * Resolves each folder at every call, caching nothing. For the application-support and documents
 * folders an override set in the process comes first, then an environment variable, then the
 * QStandardPaths location, and an empty value at one step falls through to the next.
 */
#include "core/app_paths.h"

#include <QMutex>
#include <QStandardPaths>

namespace solvane::paths {
namespace {

QMutex gMutex;
QString gAppSupport;  // guarded by gMutex
QString gDocuments;   // guarded by gMutex

}  // namespace

QString appSupportDir() {
  {
    QMutexLocker lock(&gMutex);
    // The copy is made under the lock, so a concurrent override cannot change it midway.
    if (!gAppSupport.isEmpty()) return gAppSupport;
  }
  if (const QString env = qEnvironmentVariable("SOLVANE_APP_SUPPORT_DIR"); !env.isEmpty()) return env;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString documentsDir() {
  {
    QMutexLocker lock(&gMutex);
    if (!gDocuments.isEmpty()) return gDocuments;
  }
  if (const QString env = qEnvironmentVariable("SOLVANE_DOCUMENTS_DIR"); !env.isEmpty()) return env;
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString tempDir() { return QStandardPaths::writableLocation(QStandardPaths::TempLocation); }

void overrideAppSupportDir(const QString &dir) {
  QMutexLocker lock(&gMutex);
  gAppSupport = dir;
}

void overrideDocumentsDir(const QString &dir) {
  QMutexLocker lock(&gMutex);
  gDocuments = dir;
}

}  // namespace solvane::paths

/*
 * Sorts a failed file operation into one kind. The device's error code is asked first, then its
 * text, and only when neither names a cause does the code look at the path itself.
 */
#include "core/file_failure.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace solvane {
namespace {

// Compares with strerror() in the current locale, ignoring case: "Cannot open: No space left on
// device" matches ENOSPC.
bool namesCause(const QString &systemText, std::initializer_list<int> codes) {
  for (int code : codes) {
    const QString cause = QString::fromLocal8Bit(std::strerror(code));
    if (!cause.isEmpty() && systemText.contains(cause, Qt::CaseInsensitive)) return true;
  }
  return false;
}

// The path itself when it exists, else its nearest existing folder.
QString nearestExisting(const QString &path) {
  QString at = QFileInfo(path).absoluteFilePath();
  while (!QFileInfo::exists(at)) {
    const QString up = QFileInfo(at).absolutePath();
    // The root is its own parent, so this ends the climb when nothing exists.
    if (up == at) return {};
    at = up;
  }
  return at;
}

FileFailure fromPlace(const QString &path, FileAccess access) {
  const QFileInfo target(path);
  if (access == FileAccess::read) {
    if (!target.exists()) return FileFailure::notFound;
    return target.isReadable() ? FileFailure::other : FileFailure::noPermission;
  }
  const QFileInfo folder(target.absolutePath());
  if (!folder.isDir()) return FileFailure::notFound;
  const QStorageInfo volume(nearestExisting(path));
  // Tested before the permissions, because files on a read-only volume are not writable either and
  // would pass for noPermission.
  if (volume.isValid() && volume.isReadOnly()) return FileFailure::readOnly;
  if ((target.exists() && !target.isWritable()) || !folder.isWritable()) return FileFailure::noPermission;
  if (volume.isValid() && volume.bytesAvailable() == 0) return FileFailure::diskFull;
  return FileFailure::other;
}

}  // namespace

FileFailure fileFailure(const QString &path, FileAccess access, QFileDevice::FileError error,
                        const QString &systemText) {
  // Needs no text: Qt's code for exhausted resources is reported as a full disk.
  if (error == QFileDevice::ResourceError) return FileFailure::diskFull;
  if (namesCause(systemText, {EROFS})) return FileFailure::readOnly;
#ifdef EDQUOT
  if (namesCause(systemText, {ENOSPC, EDQUOT})) return FileFailure::diskFull;
#else
  if (namesCause(systemText, {ENOSPC})) return FileFailure::diskFull;
#endif
  if (namesCause(systemText, {EACCES, EPERM})) return FileFailure::noPermission;
  if (namesCause(systemText, {ENOENT, ENOTDIR})) return FileFailure::notFound;
  // Without a path there is no place to look at.
  return path.isEmpty() ? FileFailure::other : fromPlace(path, access);
}

FileFailure fileFailure(const QFileDevice &file, FileAccess access) {
  return fileFailure(file.fileName(), access, file.error(), file.errorString());
}

}  // namespace solvane

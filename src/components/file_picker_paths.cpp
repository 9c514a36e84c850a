/*
 * Turns hints, typed text and folder addresses into local file URLs for a picker. The methods keep
 * no state and consult the file system afresh at each call. An address that is not local yields a
 * fallback or an empty or false answer, except that its text and file name can still be shown.
 */
#include "components/file_picker_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace solvane {

QUrl FilePickerPaths::startFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return QUrl::fromLocalFile(documents);
  return QUrl::fromLocalFile(QDir::homePath());
}

QUrl FilePickerPaths::folderFor(const QUrl &hint) {
  if (hint.isLocalFile()) {
    const QFileInfo info(hint.toLocalFile());
    if (info.isDir()) return QUrl::fromLocalFile(info.absoluteFilePath());
    // A file that does not exist yet still leads to its folder, if that exists.
    if (info.absoluteDir().exists()) return QUrl::fromLocalFile(info.absolutePath());
  }
  return startFolder();
}

QUrl FilePickerPaths::resolve(const QUrl &folder, const QString &typed) {
  const QString text = typed.trimmed();
  if (text.isEmpty()) return {};
  if (text.startsWith(QLatin1String("file:"))) {
    const QUrl url(text);
    return url.isLocalFile() ? QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())) : QUrl();
  }
  QString path = text;
  // Dropping just the tilde keeps the slash. A name such as "~other/x" is not expanded and counts
  // as relative.
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
    path = QDir::homePath() + path.mid(1);
  if (QDir::isRelativePath(path)) {
    if (!folder.isLocalFile()) return {};
    path = QDir(folder.toLocalFile()).filePath(path);
  }
  // Cleaning resolves dots: "../b.txt" typed in /home/docs gives /home/b.txt.
  return QUrl::fromLocalFile(QDir::cleanPath(path));
}

QUrl FilePickerPaths::parentFolder(const QUrl &folder) {
  if (!folder.isLocalFile()) return startFolder();
  QDir dir(folder.toLocalFile());
  // cdUp fails at the root, and the unchanged folder is returned.
  if (!dir.cdUp()) return folder;
  return QUrl::fromLocalFile(dir.absolutePath());
}

bool FilePickerPaths::isFolder(const QUrl &url) {
  return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
}

bool FilePickerPaths::exists(const QUrl &url) {
  return url.isLocalFile() && QFileInfo::exists(url.toLocalFile());
}

QString FilePickerPaths::displayPath(const QUrl &url) {
  return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
}

QString FilePickerPaths::fileName(const QUrl &url) { return QFileInfo(url.path()).fileName(); }

}  // namespace solvane

#pragma once

// Path arithmetic of the file picker: where it opens, how a typed name or
// path becomes a file, and what a folder is. Local files only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

namespace solvane {

class FilePickerPaths : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The user's Documents folder when it exists, else the home folder.
  Q_INVOKABLE static QUrl startFolder();
  // The folder of `hint` (a file or folder address) when that folder exists,
  // else startFolder().
  Q_INVOKABLE static QUrl folderFor(const QUrl &hint);
  // A typed name in `folder`, or a typed full path ("/...", "~/..." or a
  // file: address) as it is; empty when nothing usable was typed.
  Q_INVOKABLE static QUrl resolve(const QUrl &folder, const QString &typed);
  // The folder above; the same folder at the top.
  Q_INVOKABLE static QUrl parentFolder(const QUrl &folder);
  Q_INVOKABLE static bool isFolder(const QUrl &url);
  Q_INVOKABLE static bool exists(const QUrl &url);
  Q_INVOKABLE static QUrl fromPath(const QString &path) { return QUrl::fromLocalFile(path); }
  // The local path for display.
  Q_INVOKABLE static QString displayPath(const QUrl &url);
  Q_INVOKABLE static QString fileName(const QUrl &url);
};

}  // namespace solvane

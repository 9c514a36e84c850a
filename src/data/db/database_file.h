#pragma once

// The database file as a file: moving a broken one aside so the program can
// start on a new one.

#include <QDateTime>
#include <QString>

namespace solvane {

struct MovedAside {
  bool moved = false;
  QString newPath;  // the file's new name, beside the old one
  QString error;    // why it could not be moved
};

// Renames the file (or whatever stands at `path`) to "<name>.broken-<time>"
// beside it, and its "-wal" and "-shm" files to the same name with those
// endings, so SQLite finds the old file whole under its new name. Deletes
// nothing; a name that exists gets a number. Call only while no connection
// has the file open.
[[nodiscard]] MovedAside moveDatabaseAside(const QString &path, const QDateTime &now);

}  // namespace solvane

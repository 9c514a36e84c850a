#pragma once

// Why a file could not be created, written or read, in the few kinds that a
// message names in the interface language. The system's own text is for the
// log only: it is in English and names no kind the user can act on.

#include <QFileDevice>
#include <QString>

namespace solvane {

enum class FileFailure { readOnly, diskFull, noPermission, notFound, other };

enum class FileAccess { read, write };

// From the device's error and text after a failed open, write, commit or read
// of `path`. The text decides where it names a known system cause (Qt words
// them with the C library's texts); otherwise a look at the place does (a
// missing file or folder, a read-only or full volume, a file or folder that
// may not be read or written).
[[nodiscard]] FileFailure fileFailure(const QString &path, FileAccess access, QFileDevice::FileError error,
                                      const QString &systemText);
// The same for a file whose operation has just failed.
[[nodiscard]] FileFailure fileFailure(const QFileDevice &file, FileAccess access);

}  // namespace solvane

#pragma once

// Storing a guide file while it is read, without holding the database for
// long: programmes go into the table of a hidden generation of the address
// a chunk at a time (each chunk one short job, so other jobs run in
// between), then the channels and the generation are swapped in with one
// short transaction, and the replaced generation's table is dropped.
// Readers see the old guide until the swap and the new one after it. Memory
// stays flat however large the guide is: at most a few chunks are held.

#include "data/epg/xmltv_parser.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace solvane {

class AppDatabase;

struct GuideStoreOptions {
  // Programmes written per job.
  int chunkRows = 1000;
  // Called on the reading thread after each chunk is stored (tests).
  std::function<void()> afterChunk;
  // maxProgrammes counts the programmes stored, one per channel and start.
  XmltvLimits limits;
  // An import stops as for a full disk once less is free, so the failed
  // import can still be removed and the log and preferences written.
  std::int64_t minFreeBytes = 32LL * 1024 * 1024;
  // Bytes free where the database is (tests); the disk's own when empty.
  std::function<std::int64_t()> freeBytes;
  // Kept in a file beside the database while the import writes and given up
  // when it fails, so that even on a disk full to the last byte its table
  // can be dropped and the log copied back.
  std::int64_t reserveBytes = 4LL * 1024 * 1024;
};

struct StoredGuide {
  std::int64_t channels = 0;
  std::int64_t programmes = 0;
};

// Reads the guide file and stores it under `url`, one programme per channel
// and start (the first in the file); blocks until the new guide is current.
// The replaced guide's table is dropped by a job queued then, so every later
// database job finds it gone; its space goes back to the disk with
// giveSpaceBack (a refresh's last step). Throws XmltvError for an
// unreadable guide and DatabaseException for a failed write (diskFull() for
// lack of space, the free-space floor included); either way the stored guide of the address stays as it was
// and what this call wrote is removed and its space given back before it returns (when that fails too, it
// stays hidden until EpgRepository::removeLeftovers).
StoredGuide storeXmltvFile(AppDatabase &db, const QString &url, const QString &guidePath,
                           const QDateTime &windowStart, const QDateTime &windowEnd,
                           const GuideStoreOptions &options = {});
// Gives the file's free pages back to the disk in short jobs, then empties
// the log (copied back off the database thread first). Blocks; a failure is
// logged.
void giveSpaceBack(AppDatabase &db) noexcept;

// Removes the reserve files that imports killed part-way left beside the
// database; only while no import of it runs.
void removeGuideReserves(const QString &databasePath);

// The same on a worker of its own.
QFuture<StoredGuide> storeXmltvFileInIsolate(std::shared_ptr<AppDatabase> db, const QString &url,
                                             const QString &guidePath, const QDateTime &windowStart,
                                             const QDateTime &windowEnd, GuideStoreOptions options = {});

}  // namespace solvane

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
  XmltvLimits limits;
};

struct StoredGuide {
  std::int64_t channels = 0;
  std::int64_t programmes = 0;
};

// Reads the guide file and stores it under `url`, one programme per channel
// and start (the first in the file); blocks until the new guide is current.
// The replaced guide's table is dropped by a job queued then, so every later
// database job finds it gone. Throws XmltvError for an unreadable guide and
// DatabaseException for a failed write; either way the stored guide of the
// address stays as it was and what this call wrote is removed (when that
// fails too, for lack of space, it stays hidden until
// EpgRepository::removeLeftovers).
StoredGuide storeXmltvFile(AppDatabase &db, const QString &url, const QString &guidePath,
                           const QDateTime &windowStart, const QDateTime &windowEnd,
                           const GuideStoreOptions &options = {});
// The same on a worker of its own.
QFuture<StoredGuide> storeXmltvFileInIsolate(std::shared_ptr<AppDatabase> db, const QString &url,
                                             const QString &guidePath, const QDateTime &windowStart,
                                             const QDateTime &windowEnd, GuideStoreOptions options = {});

}  // namespace solvane

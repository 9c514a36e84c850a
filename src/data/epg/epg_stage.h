#pragma once

// A parsed guide kept on disk instead of in memory: the parser streams its
// channels and programmes into a staging SQLite file of its own, which the
// database then swaps in with one short transaction
// (AppDatabase::replaceEpgSourceFromStage). Memory stays flat however large
// the guide is.
//
// Staging file layout: tables epg_channels (id, names, icon) and
// epg_programs (channel_id, start, stop, title, sub_title, description,
// category), rows in file order; names are the display names joined with a
// line feed (the id when there are none); times are seconds since the epoch.

#include "data/epg/xmltv_parser.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <cstdint>

namespace solvane {

struct StagedGuide {
  QString path;
  std::int64_t channels = 0;
  std::int64_t programmes = 0;
};

// Reads the guide file into a new staging file at `stagePath` (replacing
// one that is there). Throws XmltvError for an unreadable guide and
// DatabaseException when the staging file cannot be written; the staging
// file is removed on failure.
StagedGuide stageXmltvFile(const QString &guidePath, const QDateTime &windowStart, const QDateTime &windowEnd,
                           const QString &stagePath);
// The same on a worker of its own.
QFuture<StagedGuide> stageXmltvFileInIsolate(const QString &guidePath, const QDateTime &windowStart,
                                             const QDateTime &windowEnd, const QString &stagePath);

// Writes plain guide data as a staging file (guides read into memory, tests).
StagedGuide stageXmltvData(const XmltvData &data, const QString &stagePath);

}  // namespace solvane

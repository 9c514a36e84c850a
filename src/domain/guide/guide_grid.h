#pragma once

// The guide grid's data and geometry: the rows (a channel and its
// programmes), the time origin and span, positions of instants, the time
// labels and the programme blocks of a visible stretch, and the date and
// time texts of the guide.

#include "data/channels/channel_merge.h"
#include "data/db/app_database.h"
#include "data/db/rows.h"
#include "domain/guide/guide_data.h"
#include "l10n/app_localizations.h"
#include "l10n/date_formats.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace solvane {

inline constexpr double kGuidePixelsPerMinute = 4.0;
inline constexpr int kGuideRowHeight = 64;
inline constexpr int kGuideChannelWidth = 104;
inline constexpr int kGuideHeaderHeight = 36;
inline constexpr double kGuideMinBlockWidth = 2.0;

struct GuideRow {
  MergedChannelPtr channel;
  std::shared_ptr<const std::vector<EpgProgram>>
      programs;  // ascending start; shared by channels of one guide channel
};

// Local midnight of the date `days` before `now`'s date, on calendar fields
// (a day with a daylight-saving change is not 24 hours long).
[[nodiscard]] QDateTime guideOrigin(const QDateTime &now, int days);
// The whole days from `origin` to `now`, plus 3.
[[nodiscard]] int guideDays(const QDateTime &origin, const QDateTime &now);
// Logical pixels from the origin (negative before it); whole seconds count.
[[nodiscard]] double guideX(const QDateTime &origin, const QDateTime &t);
// The grid's width for a span of `days` (elapsed time, not calendar days).
[[nodiscard]] double guideWidth(const QDateTime &origin, int days);

// The guide ids of `match` as one list (the read of the rows).
[[nodiscard]] QList<QString> guideChannelIds(const EpgMatchMap &match);
// Guide channel id -> its programmes in start order.
using GuideGroups = QHash<QString, std::shared_ptr<const std::vector<EpgProgram>>>;
// Groups `programs` by guide id, each group in start order.
[[nodiscard]] GuideGroups groupGuidePrograms(std::vector<EpgProgram> programs);
[[nodiscard]] std::vector<GuideRow> guideRowsFor(const EpgMatchMap &match, const GuideGroups &groups,
                                                 const MergedChannelList &channels);
// The rows in the order of `channels`: a channel whose guide id has at least
// one of `programs` gets a row.
[[nodiscard]] std::vector<GuideRow> buildGuideRows(const EpgMatchMap &match, std::vector<EpgProgram> programs,
                                                   const MergedChannelList &channels);
// The programmes of the matched guide channels meeting [origin, origin +
// days), in no particular order, their times in UTC; the category and the
// source are left empty.
[[nodiscard]] QFuture<std::vector<EpgProgram>> readGuidePrograms(AppDatabase &db, const EpgMatchMap &match,
                                                                 const QDateTime &origin, int days);

struct TimeLabel {
  double x = 0;  // start edge
  QDateTime at;
  QString text;
  bool bold = false;  // a whole day after the origin: weekday and time
  bool hour = false;  // a whole hour: bright text
};
// One label every 30 minutes of elapsed time from the origin, for the labels
// whose slot [x, x + 30 min) meets [fromX, toX).
[[nodiscard]] std::vector<TimeLabel> timeLabels(const AppLocalizations &l, const QDateTime &origin, int days,
                                                double fromX, double toX);

struct BlockSpan {
  double x = 0;
  double width = 0;
};
[[nodiscard]] BlockSpan blockSpan(const QDateTime &origin, const EpgProgram &p);
// The first and one past the last programme of `programs` whose block meets
// [fromX, toX). Programmes may overlap, so the scan stops at the first start
// past toX.
[[nodiscard]] std::pair<std::size_t, std::size_t> programsIn(const QDateTime &origin,
                                                             const std::vector<EpgProgram> &programs,
                                                             double fromX, double toX);

// "Hm" of the start and of the stop joined by an en dash.
[[nodiscard]] QString timeRange(Language language, const EpgProgram &programme);

}  // namespace solvane

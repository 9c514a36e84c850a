/*
 * Reads the programmes for the guide grid and works out where they go. guideOrigin and guideDays
 * fix the stretch of time, readGuidePrograms fetches it, and groupGuidePrograms and guideRowsFor
 * turn the result into rows in channel order. All positions come from guideX, which counts elapsed
 * time from the origin, so labels and blocks line up even across a daylight-saving change.
 * programsIn relies on the start order that the grouping makes.
 */
#include "domain/guide/guide_grid.h"

#include "data/db/app_database_impl.h"
#include "data/db/sqlite_db.h"
#include "l10n/date_formats.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>

#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace solvane {

QDateTime guideOrigin(const QDateTime &now, int days) {
  // Converted to local time first, since the date may differ: 23:30 in UTC is already the next day
  // at UTC+2.
  const QDate date = now.toLocalTime().date().addDays(-days);
  return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

int guideDays(const QDateTime &origin, const QDateTime &now) {
  const qint64 secs = origin.secsTo(now);
  // Rounds down on both sides of zero, where plain division would round -1 s up to 0. Seven days
  // and 20 hours give 7, so 10 in all; one second before the origin gives -1, so 2.
  const qint64 whole = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  return static_cast<int>(whole) + 3;
}

double guideX(const QDateTime &origin, const QDateTime &t) {
  // 90 minutes after the origin is 5,400 s, which gives 360 pixels.
  return static_cast<double>(origin.secsTo(t)) / 60.0 * kGuidePixelsPerMinute;
}

double guideWidth(const QDateTime &origin, int days) {
  return guideX(origin, origin.addSecs(static_cast<qint64>(days) * 86400));
}

QList<QString> guideChannelIds(const EpgMatchMap &match) {
  QList<QString> ids;
  QSet<QString> seen;
  for (auto it = match.cbegin(); it != match.cend(); ++it) {
    if (!seen.contains(it.value())) {
      seen.insert(it.value());
      ids.append(it.value());
    }
  }
  // A hash has no fixed order, so sorting makes the same matches give the same list each time.
  std::sort(ids.begin(), ids.end());
  return ids;
}

GuideGroups groupGuidePrograms(std::vector<EpgProgram> programs) {
  // The lists are built through pointers to non-const vectors and become const only when they move
  // into the result, after which they can be shared without copying.
  QHash<QString, std::shared_ptr<std::vector<EpgProgram>>> building;
  for (EpgProgram &p : programs) {
    auto &group = building[p.channelId];
    if (!group) group = std::make_shared<std::vector<EpgProgram>>();
    group->push_back(std::move(p));
  }
  GuideGroups groups;
  groups.reserve(building.size());
  for (auto it = building.begin(); it != building.end(); ++it) {
    std::vector<EpgProgram> &group = *it.value();
    const auto before = [](const EpgProgram &a, const EpgProgram &b) {
      const qint64 as = a.start.toMSecsSinceEpoch();
      const qint64 bs = b.start.toMSecsSinceEpoch();
      // Programmes that start together are ordered by id, so their order does not depend on how
      // the rows were read.
      return as != bs ? as < bs : a.id < b.id;
    };
    if (!std::is_sorted(group.begin(), group.end(), before)) std::sort(group.begin(), group.end(), before);
    groups.insert(it.key(), std::move(it.value()));
  }
  return groups;
}

std::vector<GuideRow> guideRowsFor(const EpgMatchMap &match, const GuideGroups &groups,
                                   const MergedChannelList &channels) {
  std::vector<GuideRow> rows;
  if (match.isEmpty()) return rows;
  // Two channels on one guide channel share its list.
  for (const MergedChannelPtr &channel : channels) {
    const auto id = match.constFind(channel->key);
    if (id == match.cend()) continue;
    const auto group = groups.constFind(*id);
    // A channel whose guide id has no programmes in the stretch gets no row.
    if (group == groups.cend()) continue;
    rows.push_back(GuideRow{channel, *group});
  }
  return rows;
}

std::vector<GuideRow> buildGuideRows(const EpgMatchMap &match, std::vector<EpgProgram> programs,
                                     const MergedChannelList &channels) {
  return guideRowsFor(match, groupGuidePrograms(std::move(programs)), channels);
}

QFuture<std::vector<EpgProgram>> readGuidePrograms(AppDatabase &db, const EpgMatchMap &match,
                                                   const QDateTime &origin, int days) {
  const qint64 from = origin.toSecsSinceEpoch();
  const qint64 to = origin.addSecs(static_cast<qint64>(days) * 86400).toSecsSinceEpoch();
  // The ids travel as one JSON array in a single parameter, so the statement stays the same
  // however many there are and meets no limit on bound variables. No match gives an empty array
  // and so no rows.
  const QString ids =
      QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(QStringList(guideChannelIds(match))))
                            .toJson(QJsonDocument::Compact));
  // The rows' times are made in UTC: a local date-time costs a time-zone
  // look-up per value, which dominated the read of 200,000 programmes. The
  // rows come by table and channel in start order, not in one order, so
  // the groups are sorted here where needed, which is cheaper than SQLite
  // sorting whole rows. Category and source are not shown and not read.
  return db.runJob<std::vector<EpgProgram>>([from, to, ids](dbdetail::SqliteDb &sql) {
    // Both comparisons are strict: a programme that ends exactly at the origin, or starts exactly
    // at the end, is left out, while one that runs across either edge is read.
    dbdetail::Stmt st = sql.prepare(
        "SELECT id, channel_id, start, stop, title, sub_title, description "
        "FROM epg_programs WHERE stop > ? AND start < ? "
        "AND channel_id IN (SELECT value FROM json_each(?))");
    // Parameters are numbered from 1, the columns below from 0.
    st.bind(1, std::int64_t{from});
    st.bind(2, std::int64_t{to});
    st.bind(3, ids);
    const auto optional = [&st](int c) { return st.isNull(c) ? OptText(std::nullopt) : OptText(st.text(c)); };
    std::vector<EpgProgram> out;
    QString channel;  // shared by the rows of one guide channel
    while (st.step()) {
      EpgProgram p;
      p.id = st.int64(0);
      const QString id = st.text(1);
      // Strings share their data when copied, so a run of rows with one id keeps a single copy of
      // its text and the freshly read one is freed.
      if (id != channel) channel = id;
      p.channelId = channel;
      p.start = QDateTime::fromSecsSinceEpoch(st.int64(2), Qt::UTC);
      p.stop = QDateTime::fromSecsSinceEpoch(st.int64(3), Qt::UTC);
      p.title = st.text(4);
      p.subTitle = optional(5);
      p.description = optional(6);
      out.push_back(std::move(p));
    }
    return out;
  });
}

std::vector<TimeLabel> timeLabels(const AppLocalizations &l, const QDateTime &origin, int days, double fromX,
                                  double toX) {
  std::vector<TimeLabel> out;
  constexpr double slot = 30 * kGuidePixelsPerMinute;
  const int total = days * 1440;
  // Rounds down to the slot that holds the left edge. With fromX 250 and slots of 120 pixels this
  // is slot 2, so minute 60 at x 240; with toX 500 the labels are at minutes 60, 90 and 120.
  int first = static_cast<int>(std::floor(std::max(0.0, fromX) / slot)) * 30;
  for (int off = first; off < total; off += 30) {
    const double x = off * kGuidePixelsPerMinute;
    if (x >= toX) break;
    TimeLabel label;
    label.at = origin.addSecs(static_cast<qint64>(off) * 60);
    // The text is set 4 pixels in from the slot's edge, while the loop's end is decided by the
    // edge itself.
    label.x = guideX(origin, label.at) + 4;
    label.bold = off % 1440 == 0;
    label.hour = off % 60 == 0;
    label.text = label.bold ? formatSkeleton(l.language(), u"E", label.at) + QLatin1Char(' ') +
                                  formatSkeleton(l.language(), u"Hm", label.at)
                            : formatSkeleton(l.language(), u"Hm", label.at);
    out.push_back(std::move(label));
  }
  return out;
}

BlockSpan blockSpan(const QDateTime &origin, const EpgProgram &p) {
  const double x = guideX(origin, p.start);
  // A programme of 15 s would be 1 pixel wide and is widened to 2. One whose stop is not after its
  // start also gets 2, never a negative width.
  return BlockSpan{x, std::max(kGuideMinBlockWidth, guideX(origin, p.stop) - x)};
}

// The range runs from the first block that meets the stretch to the last one. Blocks between them
// may lie outside it: after a long programme that reaches into the stretch, a short one may
// already have ended, and it is still included.
std::pair<std::size_t, std::size_t> programsIn(const QDateTime &origin,
                                               const std::vector<EpgProgram> &programs, double fromX,
                                               double toX) {
  std::size_t first = programs.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const BlockSpan s = blockSpan(origin, programs[i]);
    if (s.x >= toX) break;  // ascending start: nothing later can meet the stretch
    if (s.x + s.width > fromX) {
      first = std::min(first, i);
      last = i + 1;
    }
  }
  // No block met the stretch, so first is still the size and last is still 0.
  if (first >= last) return {0, 0};
  return {first, last};
}

QString timeRange(Language language, const EpgProgram &programme) {
  return timeRangeText(language, programme.start, programme.stop);
}

}  // namespace solvane

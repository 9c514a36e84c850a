/*
 * Holds partial rows in memory, so that code can build an insert or an update column by column
 * before any SQL exists. The `fields` walk of a struct hands a visitor the member name, the column
 * name and the Value of its columns in turn, and generic code derives text forms and bound columns
 * from that walk. A column the walk leaves out is therefore lost to both. kTable names the table,
 * and kRequired lists the columns by their SQL names, not by member names.
 */
#pragma once

// Change sets: one optional value per column (absent, or present; present
// may be null only for a nullable column). A write touches exactly the
// present columns. `insert(...)` builds the insert form: mandatory columns
// as plain values, the optional ones absent unless given. Everything else is
// set by plain assignment on a copy (`auto c = x; c.failCount = 3;`).
// A change set visits its row's column list (plus the rowid where the row
// has none of its own).

#include "data/db/rows.h"
#include "data/db/value.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace solvane {

// SQL column name and bound value, in column order.
using ColumnValues = std::vector<std::pair<const char *, SqlValue>>;

struct SourcesCompanion {
  SOLVANE_TABLE_CHANGES(SOLVANE_SOURCE_COLUMNS)

  static constexpr const char *kTypeName = "SourcesCompanion";
  static constexpr const char *kTable = "sources";
  // A default of `{}` is an absent Value: the column stays out of the insert and the table's own
  // default applies. A present Value with an empty OptText is different, as it writes a null over
  // that default.
  static SourcesCompanion insert(QString name, Value<OptText> url = {}, Value<bool> enabled = {},
                                 Value<std::int64_t> refreshHours = {}, Value<OptTime> lastRefreshed = {},
                                 Value<OptText> catalogId = {});
  // The row's own walk runs here on the change set, so both must spell their members alike; a
  // member missing on one side fails to compile.
  template <class S, class F>
  static void fields(S &s, F &&f) {
    Source::fields(s, std::forward<F>(f));
  }
  // Columns an insert requires.
  static constexpr const char *kRequired[] = {"name"};
  bool operator==(const SourcesCompanion &) const = default;
  [[nodiscard]] ColumnValues toColumns() const;
  [[nodiscard]] QString toString() const;
};

// A packed record of texts knows only present or missing, but a change must also tell a text set
// to null from one left alone. So each text is a Value of its own here and nothing is shared with
// a row's block.
struct ChannelsCompanion {
#define SOLVANE_COMPANION_MEMBER(kind, member, Member, column) Value<SOLVANE_CHANGE_TYPE_##kind> member;
  SOLVANE_CHANNEL_COLUMNS(SOLVANE_COMPANION_MEMBER)
#undef SOLVANE_COMPANION_MEMBER

  static constexpr const char *kTypeName = "ChannelsCompanion";
  static constexpr const char *kTable = "channels";
  // The optional columns are assigned on the result.
  static ChannelsCompanion insert(std::int64_t sourceId, std::int64_t position, QString name, QString url);
  // S is deduced, so a const change set gives the visitor const members and a mutable one gives
  // members it may assign.
  template <class S, class F>
  static void fields(S &s, F &&f) {
#define SOLVANE_COMPANION_FIELD(kind, member, Member, column) f(#member, column, s.member);
    SOLVANE_CHANNEL_COLUMNS(SOLVANE_COMPANION_FIELD)
#undef SOLVANE_COMPANION_FIELD
  }
  // The numbers and texts every row has.
#define SOLVANE_REQUIRED_Int(column) column,
#define SOLVANE_REQUIRED_Packed(column) column,
#define SOLVANE_REQUIRED_Key(column)
#define SOLVANE_REQUIRED_OptPacked(column)
#define SOLVANE_REQUIRED_Shared(column)
#define SOLVANE_REQUIRED_OptInt(column)
// Pastes the kind onto a prefix to pick one of the macros above. Those that keep a column bring
// their own comma, so a skipped kind leaves no empty element, and the comma after the last name is
// legal in an initializer. A new kind in the column list needs a macro here too, or the array does
// not compile.
#define SOLVANE_REQUIRED(kind, member, Member, column) SOLVANE_REQUIRED_##kind(column)
  static constexpr const char *kRequired[] = {SOLVANE_CHANNEL_COLUMNS(SOLVANE_REQUIRED)};
#undef SOLVANE_REQUIRED
  bool operator==(const ChannelsCompanion &) const = default;
  [[nodiscard]] ColumnValues toColumns() const;
  [[nodiscard]] QString toString() const;
};

// The rowid is no column of the shared list, so it is declared by hand and must also be visited by
// hand in `fields`. Equality counts it: two changes that differ only in rowid are not equal.
struct StreamHealthCompanion {
  SOLVANE_TABLE_CHANGES(SOLVANE_STREAM_HEALTH_COLUMNS)
  Value<std::int64_t> rowid;

  static constexpr const char *kTypeName = "StreamHealthCompanion";
  static constexpr const char *kTable = "stream_health";
  // No rowid is asked for, since SQLite picks one when an insert leaves it out. Assign it on the
  // result to force a certain one.
  static StreamHealthCompanion insert(QString url, QString status, QDateTime checkedAt,
                                      Value<OptInt> responseMs = {}, Value<OptInt> width = {},
                                      Value<OptInt> height = {}, Value<OptInt> bandwidth = {});
  template <class S, class F>
  static void fields(S &s, F &&f) {
    // `f` is passed as an lvalue and not forwarded, because it is called again for the rowid; a
    // forwarded visitor could be moved from by then. The rowid comes last, after the table's own
    // columns.
    StreamHealthData::fields(s, f);
    f("rowid", "rowid", s.rowid);
  }
  static constexpr const char *kRequired[] = {"url", "status", "checked_at"};
  bool operator==(const StreamHealthCompanion &) const = default;
  [[nodiscard]] ColumnValues toColumns() const;
  [[nodiscard]] QString toString() const;
};

struct FavoritesCompanion {
  SOLVANE_TABLE_CHANGES(SOLVANE_FAVORITE_COLUMNS)
  Value<std::int64_t> rowid;

  static constexpr const char *kTypeName = "FavoritesCompanion";
  static constexpr const char *kTable = "favorites";
  // The position has no default: the caller has to work it out before the insert.
  static FavoritesCompanion insert(QString channelKey, QString name, std::int64_t position);
  template <class S, class F>
  static void fields(S &s, F &&f) {
    Favorite::fields(s, f);
    f("rowid", "rowid", s.rowid);
  }
  static constexpr const char *kRequired[] = {"channel_key", "name", "position"};
  bool operator==(const FavoritesCompanion &) const = default;
  [[nodiscard]] ColumnValues toColumns() const;
  [[nodiscard]] QString toString() const;
};

struct EpgChannelsCompanion {
  SOLVANE_TABLE_CHANGES(SOLVANE_EPG_CHANNEL_COLUMNS)
  Value<std::int64_t> rowid;

  static constexpr const char *kTypeName = "EpgChannelsCompanion";
  static constexpr const char *kTable = "epg_channels";
  // Three texts in a row share one type, so swapped arguments compile without a warning; the order
  // is id, names, source url.
  static EpgChannelsCompanion insert(QString id, QString names, QString sourceUrl, Value<OptText> icon = {});
  template <class S, class F>
  static void fields(S &s, F &&f) {
    EpgChannel::fields(s, f);
    f("rowid", "rowid", s.rowid);
  }
  static constexpr const char *kRequired[] = {"id", "names", "source_url"};
  bool operator==(const EpgChannelsCompanion &) const = default;
  [[nodiscard]] ColumnValues toColumns() const;
  [[nodiscard]] QString toString() const;
};

// Members, walk and required names all follow the programme column list, so a new column there
// reaches this struct by itself. Only `insert` has a parameter list written by hand.
struct EpgProgramsCompanion {
#define SOLVANE_EPG_PROGRAM_CHANGE_MEMBER(kind, member, Member, column) \
  Value<SOLVANE_EPG_PROGRAM_TYPE_##kind> member;
  SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_EPG_PROGRAM_CHANGE_MEMBER)
#undef SOLVANE_EPG_PROGRAM_CHANGE_MEMBER

  static constexpr const char *kTypeName = "EpgProgramsCompanion";
  static constexpr const char *kTable = "epg_programs";
  // The source url stands before the optional texts, though it is last in the column list, because
  // parameters with defaults must come at the end.
  static EpgProgramsCompanion insert(QString channelId, QDateTime start, QDateTime stop, QString title,
                                     QString sourceUrl, Value<OptText> subTitle = {},
                                     Value<OptText> description = {}, Value<OptText> category = {});
  template <class S, class F>
  static void fields(S &s, F &&f) {
    EpgProgram::fields(s, std::forward<F>(f));
  }
// The comma travels as a macro name, since a bare one would split the argument in two. Kind Text
// turns "title" into `"title",` while OptText drops "sub_title" whole, which leaves channel_id,
// start, stop, title and source_url. The source url is required even though an import's table does
// not store it per row.
#define SOLVANE_EPG_PROGRAM_REQUIRED(kind, member, Member, column) \
  SOLVANE_EPG_PROGRAM_IF_REQUIRED_##kind(column SOLVANE_EPG_PROGRAM_COMMA)
  static constexpr const char *kRequired[] = {SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_EPG_PROGRAM_REQUIRED)};
#undef SOLVANE_EPG_PROGRAM_REQUIRED
  bool operator==(const EpgProgramsCompanion &) const = default;
  [[nodiscard]] ColumnValues toColumns() const;
  [[nodiscard]] QString toString() const;
};

struct EpgMatchesCompanion {
  SOLVANE_TABLE_CHANGES(SOLVANE_EPG_MATCH_COLUMNS)
  Value<std::int64_t> rowid;

  static constexpr const char *kTypeName = "EpgMatchesCompanion";
  static constexpr const char *kTable = "epg_matches";
  // Channel key first, guide channel id second; both are plain texts, so the compiler cannot catch
  // a swap.
  static EpgMatchesCompanion insert(QString channelKey, QString epgChannelId);
  template <class S, class F>
  static void fields(S &s, F &&f) {
    EpgMatch::fields(s, f);
    f("rowid", "rowid", s.rowid);
  }
  static constexpr const char *kRequired[] = {"channel_key", "epg_channel_id"};
  bool operator==(const EpgMatchesCompanion &) const = default;
  [[nodiscard]] ColumnValues toColumns() const;
  [[nodiscard]] QString toString() const;
};

struct RemindersCompanion {
  SOLVANE_TABLE_CHANGES(SOLVANE_REMINDER_COLUMNS)

  static constexpr const char *kTypeName = "RemindersCompanion";
  static constexpr const char *kTable = "reminders";
  // The order of the four texts is the only thing that tells them apart: key, name, guide channel
  // id, title.
  static RemindersCompanion insert(QString channelKey, QString channelName, QString epgChannelId,
                                   QString title, QDateTime start);
  template <class S, class F>
  static void fields(S &s, F &&f) {
    Reminder::fields(s, std::forward<F>(f));
  }
  static constexpr const char *kRequired[] = {"channel_key", "channel_name", "epg_channel_id", "title",
                                              "start"};
  bool operator==(const RemindersCompanion &) const = default;
  [[nodiscard]] ColumnValues toColumns() const;
  [[nodiscard]] QString toString() const;
};

}  // namespace solvane

#pragma once

// The columns of a channel row, in the table's column order. This one list
// gives the stored row, the playlist entry, the change set, the select list,
// the insert of a source's rows and its bind order, and the text forms.
//
//   X(kind, member, Member, "column")
//
// Kinds:
//   Key        the row id (set by the database)
//   Int        a number every row has
//   Packed     a text every row has, in the row's packed UTF-8 texts
//   OptPacked  an optional text of the row's own, packed the same way
//   Shared     an optional text that repeats from row to row (a group, a
//              country): one shared string for all the rows that hold it
//   OptInt     an optional number
//
// A column of kind Packed, OptPacked, Shared or OptInt is read from the
// playlist too: the M3U reader fills it.
#define SOLVANE_CHANNEL_COLUMNS(X)                    \
  X(Key, id, Id, "id")                                \
  X(Int, sourceId, SourceId, "source_id")             \
  X(Int, position, Position, "position")              \
  X(Packed, name, Name, "name")                       \
  X(Packed, url, Url, "url")                          \
  X(OptPacked, tvgId, TvgId, "tvg_id")                \
  X(OptPacked, tvgName, TvgName, "tvg_name")          \
  X(OptPacked, logo, Logo, "logo")                    \
  X(Shared, groupTitle, GroupTitle, "group_title")    \
  X(Shared, language, Language, "language")           \
  X(Shared, country, Country, "country")              \
  X(Shared, userAgent, UserAgent, "user_agent")       \
  X(Shared, referrer, Referrer, "referrer")           \
  X(Shared, catchupType, CatchupType, "catchup_type") \
  X(OptInt, catchupDays, CatchupDays, "catchup_days") \
  X(Shared, catchupSource, CatchupSource, "catchup_source")

// Expands `x` for the columns of one group of kinds only.
#define SOLVANE_IF_PACKED_Key(x)
#define SOLVANE_IF_PACKED_Int(x)
#define SOLVANE_IF_PACKED_Packed(x) x
#define SOLVANE_IF_PACKED_OptPacked(x) x
#define SOLVANE_IF_PACKED_Shared(x)
#define SOLVANE_IF_PACKED_OptInt(x)

// Columns a playlist entry has (all but the row id, source and position).
#define SOLVANE_IF_ENTRY_Key(x)
#define SOLVANE_IF_ENTRY_Int(x)
#define SOLVANE_IF_ENTRY_Packed(x) x
#define SOLVANE_IF_ENTRY_OptPacked(x) x
#define SOLVANE_IF_ENTRY_Shared(x) x
#define SOLVANE_IF_ENTRY_OptInt(x) x

// Columns held as plain members (numbers and shared texts).
#define SOLVANE_IF_MEMBER_Key(x) x
#define SOLVANE_IF_MEMBER_Int(x) x
#define SOLVANE_IF_MEMBER_Packed(x)
#define SOLVANE_IF_MEMBER_OptPacked(x)
#define SOLVANE_IF_MEMBER_Shared(x) x
#define SOLVANE_IF_MEMBER_OptInt(x) x

// The type of a column as a row holds it (packed texts: as they are read).
#define SOLVANE_ROW_TYPE_Key std::int64_t
#define SOLVANE_ROW_TYPE_Int std::int64_t
#define SOLVANE_ROW_TYPE_Packed Utf8Text
#define SOLVANE_ROW_TYPE_OptPacked std::optional<Utf8Text>
#define SOLVANE_ROW_TYPE_Shared OptText
#define SOLVANE_ROW_TYPE_OptInt std::optional<std::int64_t>

// The type of a column in a change set.
#define SOLVANE_CHANGE_TYPE_Key std::int64_t
#define SOLVANE_CHANGE_TYPE_Int std::int64_t
#define SOLVANE_CHANGE_TYPE_Packed QString
#define SOLVANE_CHANGE_TYPE_OptPacked OptText
#define SOLVANE_CHANGE_TYPE_Shared OptText
#define SOLVANE_CHANGE_TYPE_OptInt std::optional<std::int64_t>

#define SOLVANE_COMMA ,

namespace solvane::channelcolumns {

enum class Kind { Key, Int, Packed, OptPacked, Shared, OptInt };

struct Column {
  const char *field;
  const char *name;
  Kind kind;
};

#define SOLVANE_CHANNEL_COLUMN_ENTRY(kind, member, Member, column) Column{#member, column, Kind::kind},
inline constexpr Column kColumns[] = {SOLVANE_CHANNEL_COLUMNS(SOLVANE_CHANNEL_COLUMN_ENTRY)};
#undef SOLVANE_CHANNEL_COLUMN_ENTRY

inline constexpr int kCount = int(sizeof(kColumns) / sizeof(kColumns[0]));

// Columns a playlist entry has: all but the row id and the numbers the
// store sets (source and position).
inline constexpr int kEntryCount = [] {
  int n = 0;
  for (const Column &c : kColumns) n += c.kind != Kind::Key && c.kind != Kind::Int;
  return n;
}();

// The texts of a row's packed set, in column order.
enum PackedField {
#define SOLVANE_CHANNEL_PACKED_ENUM(kind, member, Member, column) \
  SOLVANE_IF_PACKED_##kind(k##Member SOLVANE_COMMA)
  SOLVANE_CHANNEL_COLUMNS(SOLVANE_CHANNEL_PACKED_ENUM)
#undef SOLVANE_CHANNEL_PACKED_ENUM
      kPackedCount
};

}  // namespace solvane::channelcolumns

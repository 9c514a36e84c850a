#pragma once

// The columns of a guide programme, in the order the programme view gives
// them. This one list gives the row, the change set and its required
// columns, the table each guide import writes, the view over the current
// imports, the insert of an import's rows with its bind order and the
// encoded rows an import is written from.
//
//   X(kind, member, Member, "column")
//
// Kinds:
//   Key      the row id (an import's table holds it; set by the import)
//   Channel  the guide's channel id; an import's table holds its key into
//            epg_channel_ids, in the column "channel"
//   Time     a time every row has, stored in whole seconds
//   Text     a text every row has
//   OptText  an optional text
//   Import   a value of the row's import (epg_imports), not stored per row
//
// An import's table holds the columns of every kind but Import, in this
// order; the view adds "generation" last.
#define SOLVANE_EPG_PROGRAM_COLUMNS(X)                \
  X(Key, id, Id, "id")                                \
  X(Channel, channelId, ChannelId, "channel_id")      \
  X(Time, start, Start, "start")                      \
  X(Time, stop, Stop, "stop")                         \
  X(Text, title, Title, "title")                      \
  X(OptText, subTitle, SubTitle, "sub_title")         \
  X(OptText, description, Description, "description") \
  X(OptText, category, Category, "category")          \
  X(Import, sourceUrl, SourceUrl, "source_url")

// The type of a column in the row (the change set holds Value<type>).
#define SOLVANE_EPG_PROGRAM_TYPE_Key std::int64_t
#define SOLVANE_EPG_PROGRAM_TYPE_Channel QString
#define SOLVANE_EPG_PROGRAM_TYPE_Time QDateTime
#define SOLVANE_EPG_PROGRAM_TYPE_Text QString
#define SOLVANE_EPG_PROGRAM_TYPE_OptText OptText
#define SOLVANE_EPG_PROGRAM_TYPE_Import QString

// Expands `x` for the texts of an encoded row (channel id and texts).
#define SOLVANE_EPG_PROGRAM_IF_TEXT_Key(x)
#define SOLVANE_EPG_PROGRAM_IF_TEXT_Channel(x) x
#define SOLVANE_EPG_PROGRAM_IF_TEXT_Time(x)
#define SOLVANE_EPG_PROGRAM_IF_TEXT_Text(x) x
#define SOLVANE_EPG_PROGRAM_IF_TEXT_OptText(x) x
#define SOLVANE_EPG_PROGRAM_IF_TEXT_Import(x)

// Expands `x` for the times of an encoded row.
#define SOLVANE_EPG_PROGRAM_IF_TIME_Key(x)
#define SOLVANE_EPG_PROGRAM_IF_TIME_Channel(x)
#define SOLVANE_EPG_PROGRAM_IF_TIME_Time(x) x
#define SOLVANE_EPG_PROGRAM_IF_TIME_Text(x)
#define SOLVANE_EPG_PROGRAM_IF_TIME_OptText(x)
#define SOLVANE_EPG_PROGRAM_IF_TIME_Import(x)

// Expands `x` for the columns an insert requires.
#define SOLVANE_EPG_PROGRAM_IF_REQUIRED_Key(x)
#define SOLVANE_EPG_PROGRAM_IF_REQUIRED_Channel(x) x
#define SOLVANE_EPG_PROGRAM_IF_REQUIRED_Time(x) x
#define SOLVANE_EPG_PROGRAM_IF_REQUIRED_Text(x) x
#define SOLVANE_EPG_PROGRAM_IF_REQUIRED_OptText(x)
#define SOLVANE_EPG_PROGRAM_IF_REQUIRED_Import(x) x

#define SOLVANE_EPG_PROGRAM_COMMA ,

namespace solvane::programcolumns {

enum class Kind { Key, Channel, Time, Text, OptText, Import };

struct Column {
  const char *field;
  const char *name;
  Kind kind;
};

#define SOLVANE_EPG_PROGRAM_COLUMN_ENTRY(kind, member, Member, column) Column{#member, column, Kind::kind},
inline constexpr Column kColumns[] = {SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_EPG_PROGRAM_COLUMN_ENTRY)};
#undef SOLVANE_EPG_PROGRAM_COLUMN_ENTRY

// An import's table holds its channel keys under this name.
inline constexpr const char *kChannelKeyColumn = "channel";

// The columns an import's table holds.
inline constexpr int kStoredCount = [] {
  int n = 0;
  for (const Column &c : kColumns) n += c.kind != Kind::Import;
  return n;
}();

// The texts and the times of an encoded row, in column order.
enum TextField {
#define SOLVANE_EPG_PROGRAM_TEXT_ENUM(kind, member, Member, column) \
  SOLVANE_EPG_PROGRAM_IF_TEXT_##kind(k##Member SOLVANE_EPG_PROGRAM_COMMA)
  SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_EPG_PROGRAM_TEXT_ENUM)
#undef SOLVANE_EPG_PROGRAM_TEXT_ENUM
      kTextCount
};
enum TimeField {
#define SOLVANE_EPG_PROGRAM_TIME_ENUM(kind, member, Member, column) \
  SOLVANE_EPG_PROGRAM_IF_TIME_##kind(k##Member SOLVANE_EPG_PROGRAM_COMMA)
  SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_EPG_PROGRAM_TIME_ENUM)
#undef SOLVANE_EPG_PROGRAM_TIME_ENUM
      kTimeCount
};

}  // namespace solvane::programcolumns

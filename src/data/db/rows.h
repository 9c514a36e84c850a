#pragma once

// Row types: one immutable value per stored row, as the queries return them.
// Rows are plain structs so tests and mergers can build them directly (a
// channel row keeps its own texts behind read and set functions); the
// database hands them out as std::shared_ptr<const std::vector<Row>>.
// Every row type has ==, hashCode(), toString() and toJson(); `fields`
// visits (fieldName, columnName, member) in column order and drives the
// row readers, the text form, the hash and the JSON form. Each table's
// columns are declared once: channel_columns.h, epg_program_columns.h and
// table_columns.h.

#include "data/db/channel_columns.h"
#include "data/db/channel_texts.h"
#include "data/db/epg_program_columns.h"
#include "data/db/table_columns.h"
#include "data/db/value.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace solvane {

struct Source {
  SOLVANE_TABLE_ROW(SOLVANE_SOURCE_COLUMNS)

  static constexpr const char *kTypeName = "Source";
  static constexpr const char *kTable = "sources";
  bool operator==(const Source &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

// One of a row's packed texts as the field visitors see it: `fields` hands
// these out where other rows hand out members.
template <class Row>
struct RowText {
  Row &row;
  int field;
};

// The read and set functions of the packed texts (see channel_columns.h),
// as the stored row and the playlist entry both have them. A read function
// returns a view into the texts, valid while the row lives unchanged; a set
// function makes the row's texts anew.
class ChannelTextFields {
 public:
#define SOLVANE_PACKED_ACCESSORS_Packed(member, Member)                                    \
  [[nodiscard]] Utf8Text member() const { return texts_.text(channelcolumns::k##Member); } \
  void set##Member(const TextArg &v) { setText(channelcolumns::k##Member, v.text() ? v : TextArg(u"")); }
#define SOLVANE_PACKED_ACCESSORS_OptPacked(member, Member)                                              \
  [[nodiscard]] std::optional<Utf8Text> member() const { return texts_.at(channelcolumns::k##Member); } \
  void set##Member(const TextArg &v) { setText(channelcolumns::k##Member, v); }
#define SOLVANE_PACKED_ACCESSORS(kind, member, Member, column) \
  SOLVANE_IF_PACKED_##kind(SOLVANE_PACKED_ACCESSORS_##kind(member, Member))
  SOLVANE_CHANNEL_COLUMNS(SOLVANE_PACKED_ACCESSORS)
#undef SOLVANE_PACKED_ACCESSORS
#undef SOLVANE_PACKED_ACCESSORS_Packed
#undef SOLVANE_PACKED_ACCESSORS_OptPacked

  [[nodiscard]] std::optional<Utf8Text> packedText(int field) const { return texts_.at(field); }
  // Keeps the row's texts alive for as long as it is held.
  [[nodiscard]] SharedText sharedText(int field) const { return texts_.shared(field); }
  void setText(int field, const TextArg &v) { texts_ = texts_.with(field, v); }
  [[nodiscard]] const ChannelTexts &texts() const { return texts_; }
  void setTexts(ChannelTexts texts) { texts_ = std::move(texts); }
  [[nodiscard]] ChannelTexts takeTexts() && { return std::move(texts_); }

 protected:
  ChannelTexts texts_;
};

struct Channel : ChannelTextFields {
#define SOLVANE_CHANNEL_MEMBER(kind, member, Member, column) \
  SOLVANE_IF_MEMBER_##kind(SOLVANE_ROW_TYPE_##kind member{};)
  SOLVANE_CHANNEL_COLUMNS(SOLVANE_CHANNEL_MEMBER)
#undef SOLVANE_CHANNEL_MEMBER

  static constexpr const char *kTypeName = "Channel";
  static constexpr const char *kTable = "channels";
  template <class S, class F>
  static void fields(S &s, F &&f) {
#define SOLVANE_CHANNEL_FIELD_Key(member, Member, column) f(#member, column, s.member);
#define SOLVANE_CHANNEL_FIELD_Int SOLVANE_CHANNEL_FIELD_Key
#define SOLVANE_CHANNEL_FIELD_Shared SOLVANE_CHANNEL_FIELD_Key
#define SOLVANE_CHANNEL_FIELD_OptInt SOLVANE_CHANNEL_FIELD_Key
#define SOLVANE_CHANNEL_FIELD_Packed(member, Member, column) \
  {                                                          \
    RowText<S> t{s, channelcolumns::k##Member};              \
    f(#member, column, t);                                   \
  }
#define SOLVANE_CHANNEL_FIELD_OptPacked SOLVANE_CHANNEL_FIELD_Packed
#define SOLVANE_CHANNEL_FIELD(kind, member, Member, column) \
  SOLVANE_CHANNEL_FIELD_##kind(member, Member, column)
    SOLVANE_CHANNEL_COLUMNS(SOLVANE_CHANNEL_FIELD)
#undef SOLVANE_CHANNEL_FIELD
#undef SOLVANE_CHANNEL_FIELD_Key
#undef SOLVANE_CHANNEL_FIELD_Int
#undef SOLVANE_CHANNEL_FIELD_Shared
#undef SOLVANE_CHANNEL_FIELD_OptInt
#undef SOLVANE_CHANNEL_FIELD_Packed
#undef SOLVANE_CHANNEL_FIELD_OptPacked
  }
  // A copy with another group title; every other field is kept.
  [[nodiscard]] Channel copyWith(const QString &newGroupTitle) const {
    Channel c = *this;
    c.groupTitle = newGroupTitle;
    return c;
  }
  // Field by field: where the texts lie does not count.
  friend bool operator==(const Channel &a, const Channel &b);
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

// Repeated texts (group, language, country, user agent, referrer, catch-up
// settings) as rows are read: equal texts of many rows share one string,
// found by their UTF-8 bytes without a conversion.
class RepeatedTexts {
 public:
  OptText text(std::string_view utf8);
  // The row's repeated texts shared with equal ones met before.
  void share(Channel &row);

 private:
  QHash<QByteArray, OptText> pool_;
  QHash<QString, OptText> byText_;
};

// The same for a whole list (rows built otherwise).
void shareRepeatedTexts(std::vector<Channel> &rows);

struct StreamHealthData {
  SOLVANE_TABLE_ROW(SOLVANE_STREAM_HEALTH_COLUMNS)

  static constexpr const char *kTypeName = "StreamHealthData";
  static constexpr const char *kTable = "stream_health";
  bool operator==(const StreamHealthData &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct Favorite {
  SOLVANE_TABLE_ROW(SOLVANE_FAVORITE_COLUMNS)

  static constexpr const char *kTypeName = "Favorite";
  static constexpr const char *kTable = "favorites";
  bool operator==(const Favorite &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct HistoryEntry {
  SOLVANE_TABLE_ROW(SOLVANE_HISTORY_COLUMNS)

  static constexpr const char *kTypeName = "HistoryEntry";
  static constexpr const char *kTable = "watch_history";
  bool operator==(const HistoryEntry &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct EpgChannel {
  SOLVANE_TABLE_ROW(SOLVANE_EPG_CHANNEL_COLUMNS)

  static constexpr const char *kTypeName = "EpgChannel";
  static constexpr const char *kTable = "epg_channels";
  bool operator==(const EpgChannel &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct EpgProgram {
#define SOLVANE_EPG_PROGRAM_MEMBER(kind, member, Member, column) SOLVANE_EPG_PROGRAM_TYPE_##kind member{};
  SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_EPG_PROGRAM_MEMBER)
#undef SOLVANE_EPG_PROGRAM_MEMBER

  static constexpr const char *kTypeName = "EpgProgram";
  static constexpr const char *kTable = "epg_programs";
  template <class S, class F>
  static void fields(S &s, F &&f) {
#define SOLVANE_EPG_PROGRAM_FIELD(kind, member, Member, column) f(#member, column, s.member);
    SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_EPG_PROGRAM_FIELD)
#undef SOLVANE_EPG_PROGRAM_FIELD
  }
  bool operator==(const EpgProgram &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct EpgMatch {
  SOLVANE_TABLE_ROW(SOLVANE_EPG_MATCH_COLUMNS)

  static constexpr const char *kTypeName = "EpgMatch";
  static constexpr const char *kTable = "epg_matches";
  bool operator==(const EpgMatch &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct Reminder {
  SOLVANE_TABLE_ROW(SOLVANE_REMINDER_COLUMNS)

  static constexpr const char *kTypeName = "Reminder";
  static constexpr const char *kTable = "reminders";
  bool operator==(const Reminder &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

}  // namespace solvane

#define SOLVANE_ROW_STD_HASH(T)                                                         \
  template <>                                                                           \
  struct std::hash<solvane::T> {                                                        \
    std::size_t operator()(const solvane::T &r) const noexcept { return r.hashCode(); } \
  };
SOLVANE_ROW_STD_HASH(Source)
SOLVANE_ROW_STD_HASH(Channel)
SOLVANE_ROW_STD_HASH(StreamHealthData)
SOLVANE_ROW_STD_HASH(Favorite)
SOLVANE_ROW_STD_HASH(HistoryEntry)
SOLVANE_ROW_STD_HASH(EpgChannel)
SOLVANE_ROW_STD_HASH(EpgProgram)
SOLVANE_ROW_STD_HASH(EpgMatch)
SOLVANE_ROW_STD_HASH(Reminder)
#undef SOLVANE_ROW_STD_HASH

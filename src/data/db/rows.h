#pragma once

// Row types: one immutable value per stored row, as the queries return them.
// Rows are plain structs so tests and mergers can build them directly (a
// channel row keeps its own texts behind read and set functions); the
// database hands them out as std::shared_ptr<const std::vector<Row>>.
// Every row type has ==, hashCode(), toString() and toJson(); `fields`
// visits (fieldName, columnName, member) in column order and drives the
// row readers, the text form, the hash and the JSON form.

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
  std::int64_t id = 0;
  QString name;
  OptText url;
  OptText localPath;
  bool enabled = true;
  std::int64_t refreshHours = 0;
  OptTime lastRefreshed;
  std::int64_t channelCount = 0;
  OptText epgUrls;
  OptText lastError;
  QDateTime createdAt;
  OptText catalogId;

  static constexpr const char *kTypeName = "Source";
  static constexpr const char *kTable = "sources";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    f("id", "id", s.id);
    f("name", "name", s.name);
    f("url", "url", s.url);
    f("localPath", "local_path", s.localPath);
    f("enabled", "enabled", s.enabled);
    f("refreshHours", "refresh_hours", s.refreshHours);
    f("lastRefreshed", "last_refreshed", s.lastRefreshed);
    f("channelCount", "channel_count", s.channelCount);
    f("epgUrls", "epg_urls", s.epgUrls);
    f("lastError", "last_error", s.lastError);
    f("createdAt", "created_at", s.createdAt);
    f("catalogId", "catalog_id", s.catalogId);
  }
  bool operator==(const Source &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

// One of a row's own texts as the field visitors see it: `fields` hands
// these out where other rows hand out members.
template <class Row>
struct RowText {
  Row &row;
  int field;
};

struct Channel {
  std::int64_t id = 0;
  std::int64_t sourceId = 0;
  std::int64_t position = 0;
  QString url;
  OptText logo;
  OptText groupTitle;
  OptText language;
  OptText country;
  OptText userAgent;
  OptText referrer;
  OptText catchupType;
  OptInt catchupDays;

  // The texts that are the row's own (name, tvg id and name, catch-up
  // source) live in one string, so that they cost the row one allocation;
  // the read functions return views into it, valid while the row lives
  // unchanged. A row read from the database keeps its address and logo
  // there too, `url` and `logo` sharing that string. The name, the address
  // and the logo are each followed by a NUL, so that they can be handed out
  // as strings of their own (nameText, url, logo).
  enum TextField { kName, kTvgId, kTvgName, kCatchupSource, kTextFieldCount };
  using Texts = std::array<std::optional<QStringView>, kTextFieldCount>;

  [[nodiscard]] QStringView name() const { return QStringView(texts_).sliced(start_[kName], size_[kName]); }
  // The name as a string that shares the row's string rather than copying it.
  [[nodiscard]] QString nameText() const;
  [[nodiscard]] std::optional<QStringView> tvgId() const { return text(kTvgId); }
  [[nodiscard]] std::optional<QStringView> tvgName() const { return text(kTvgName); }
  [[nodiscard]] std::optional<QStringView> catchupSource() const { return text(kCatchupSource); }
  // Absent only for an optional text (the name is always there).
  [[nodiscard]] std::optional<QStringView> text(int field) const {
    if (start_[field] < 0) return std::nullopt;
    return QStringView(texts_).sliced(start_[field], size_[field]);
  }

  void setName(QStringView v) { setText(kName, v.isNull() ? QStringView(u"") : v); }
  void setTvgId(std::optional<QStringView> v) { setText(kTvgId, v); }
  void setTvgName(std::optional<QStringView> v) { setText(kTvgName, v); }
  void setCatchupSource(std::optional<QStringView> v) { setText(kCatchupSource, v); }
  void setText(int field, std::optional<QStringView> v);
  // All at once, in one new string; a text equal to the name takes the
  // name's place. An absent name is an empty one.
  void setTexts(const Texts &texts);
  // The same with the address and the logo put into that string as well:
  // `url` and `logo` are then strings that share it (as rows are read).
  void setTexts(const Texts &texts, QStringView address, std::optional<QStringView> logoText);

  static constexpr const char *kTypeName = "Channel";
  static constexpr const char *kTable = "channels";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    RowText<S> name{s, kName}, tvgId{s, kTvgId}, tvgName{s, kTvgName}, catchupSource{s, kCatchupSource};
    f("id", "id", s.id);
    f("sourceId", "source_id", s.sourceId);
    f("position", "position", s.position);
    f("name", "name", name);
    f("url", "url", s.url);
    f("tvgId", "tvg_id", tvgId);
    f("tvgName", "tvg_name", tvgName);
    f("logo", "logo", s.logo);
    f("groupTitle", "group_title", s.groupTitle);
    f("language", "language", s.language);
    f("country", "country", s.country);
    f("userAgent", "user_agent", s.userAgent);
    f("referrer", "referrer", s.referrer);
    f("catchupType", "catchup_type", s.catchupType);
    f("catchupDays", "catchup_days", s.catchupDays);
    f("catchupSource", "catchup_source", catchupSource);
  }
  // A copy with another group title; every other field is kept.
  [[nodiscard]] Channel copyWith(const QString &newGroupTitle) const {
    Channel c = *this;
    c.groupTitle = newGroupTitle;
    return c;
  }
  // Field by field: where the texts lie in the row's string does not count.
  friend bool operator==(const Channel &a, const Channel &b);
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;

 private:
  // Where the extra texts start, each followed by a NUL.
  std::array<qsizetype, 2> joinTexts(const Texts &texts, const std::array<QStringView, 2> *extra);
  [[nodiscard]] QString sharedText(qsizetype start, qsizetype size) const;

  QString texts_;
  std::array<std::int32_t, kTextFieldCount> start_{0, -1, -1, -1};
  std::array<std::int32_t, kTextFieldCount> size_{};
};

// Makes equal texts of the fields a playlist repeats from row to row (group,
// language, country, user agent, referrer, catch-up type, logo) share one
// string, so a large row list holds each of them once.
void shareRepeatedTexts(std::vector<Channel> &rows);

// The same one row at a time, as rows are read: a repeated text then lives
// only until its row is shared, not until the whole list is read.
class RepeatedTexts {
 public:
  void share(Channel &row);

 private:
  QHash<QString, OptText> pool_;
};

struct StreamHealthData {
  QString url;
  QString status;  // "ok", "slow", "dead", "geo_blocked" or "unknown"
  OptText previousStatus;
  OptInt responseMs;
  OptInt width;
  OptInt height;
  OptInt bandwidth;
  QDateTime checkedAt;
  std::int64_t failCount = 0;

  static constexpr const char *kTypeName = "StreamHealthData";
  static constexpr const char *kTable = "stream_health";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    f("url", "url", s.url);
    f("status", "status", s.status);
    f("previousStatus", "previous_status", s.previousStatus);
    f("responseMs", "response_ms", s.responseMs);
    f("width", "width", s.width);
    f("height", "height", s.height);
    f("bandwidth", "bandwidth", s.bandwidth);
    f("checkedAt", "checked_at", s.checkedAt);
    f("failCount", "fail_count", s.failCount);
  }
  bool operator==(const StreamHealthData &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct Favorite {
  QString channelKey;
  QString name;
  std::int64_t position = 0;
  QDateTime addedAt;

  static constexpr const char *kTypeName = "Favorite";
  static constexpr const char *kTable = "favorites";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    f("channelKey", "channel_key", s.channelKey);
    f("name", "name", s.name);
    f("position", "position", s.position);
    f("addedAt", "added_at", s.addedAt);
  }
  bool operator==(const Favorite &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct HistoryEntry {
  QString channelKey;
  QString name;
  QDateTime lastWatched;
  std::int64_t totalSeconds = 0;

  static constexpr const char *kTypeName = "HistoryEntry";
  static constexpr const char *kTable = "watch_history";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    f("channelKey", "channel_key", s.channelKey);
    f("name", "name", s.name);
    f("lastWatched", "last_watched", s.lastWatched);
    f("totalSeconds", "total_seconds", s.totalSeconds);
  }
  bool operator==(const HistoryEntry &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct EpgChannel {
  QString id;
  QString names;  // display names joined with "\n"
  OptText icon;
  QString sourceUrl;

  static constexpr const char *kTypeName = "EpgChannel";
  static constexpr const char *kTable = "epg_channels";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    f("id", "id", s.id);
    f("names", "names", s.names);
    f("icon", "icon", s.icon);
    f("sourceUrl", "source_url", s.sourceUrl);
  }
  bool operator==(const EpgChannel &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct EpgProgram {
  std::int64_t id = 0;
  QString channelId;
  QDateTime start;
  QDateTime stop;
  QString title;
  OptText subTitle;
  OptText description;
  OptText category;
  QString sourceUrl;

  static constexpr const char *kTypeName = "EpgProgram";
  static constexpr const char *kTable = "epg_programs";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    f("id", "id", s.id);
    f("channelId", "channel_id", s.channelId);
    f("start", "start", s.start);
    f("stop", "stop", s.stop);
    f("title", "title", s.title);
    f("subTitle", "sub_title", s.subTitle);
    f("description", "description", s.description);
    f("category", "category", s.category);
    f("sourceUrl", "source_url", s.sourceUrl);
  }
  bool operator==(const EpgProgram &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct EpgMatch {
  QString channelKey;
  QString epgChannelId;

  static constexpr const char *kTypeName = "EpgMatch";
  static constexpr const char *kTable = "epg_matches";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    f("channelKey", "channel_key", s.channelKey);
    f("epgChannelId", "epg_channel_id", s.epgChannelId);
  }
  bool operator==(const EpgMatch &) const = default;
  [[nodiscard]] std::size_t hashCode() const;
  [[nodiscard]] QString toString() const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct Reminder {
  std::int64_t id = 0;
  QString channelKey;
  QString channelName;
  QString epgChannelId;
  QString title;
  QDateTime start;

  static constexpr const char *kTypeName = "Reminder";
  static constexpr const char *kTable = "reminders";
  template <class S, class F>
  static void fields(S &s, F &&f) {
    f("id", "id", s.id);
    f("channelKey", "channel_key", s.channelKey);
    f("channelName", "channel_name", s.channelName);
    f("epgChannelId", "epg_channel_id", s.epgChannelId);
    f("title", "title", s.title);
    f("start", "start", s.start);
  }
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

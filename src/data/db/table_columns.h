#pragma once

// The columns of the plain tables, in each table's column order. Each list
// gives its row's members, its change set's members and the `fields`
// visitor both share, which drives the select list, the reads, the binds of
// a write, the text forms and the JSON form.
//
//   X(Type, member, "column", initial value)
//
// Type is the member's type in the row (Value<Type> in the change set); an
// empty initial value leaves the member value-initialised.

#define SOLVANE_SOURCE_COLUMNS(X)                   \
  X(std::int64_t, id, "id", 0)                      \
  X(QString, name, "name", )                        \
  X(OptText, url, "url", )                          \
  X(OptText, localPath, "local_path", )             \
  X(bool, enabled, "enabled", true)                 \
  X(std::int64_t, refreshHours, "refresh_hours", 0) \
  X(OptTime, lastRefreshed, "last_refreshed", )     \
  X(std::int64_t, channelCount, "channel_count", 0) \
  X(OptText, epgUrls, "epg_urls", )                 \
  X(OptText, lastError, "last_error", )             \
  X(QDateTime, createdAt, "created_at", )           \
  X(OptText, catalogId, "catalog_id", )

// `status`: "ok", "slow", "dead", "geo_blocked" or "unknown".
#define SOLVANE_STREAM_HEALTH_COLUMNS(X)          \
  X(QString, url, "url", )                        \
  X(QString, status, "status", )                  \
  X(OptText, previousStatus, "previous_status", ) \
  X(OptInt, responseMs, "response_ms", )          \
  X(OptInt, width, "width", )                     \
  X(OptInt, height, "height", )                   \
  X(OptInt, bandwidth, "bandwidth", )             \
  X(QDateTime, checkedAt, "checked_at", )         \
  X(std::int64_t, failCount, "fail_count", 0)

#define SOLVANE_FAVORITE_COLUMNS(X)        \
  X(QString, channelKey, "channel_key", )  \
  X(QString, name, "name", )               \
  X(std::int64_t, position, "position", 0) \
  X(QDateTime, addedAt, "added_at", )

#define SOLVANE_HISTORY_COLUMNS(X)            \
  X(QString, channelKey, "channel_key", )     \
  X(QString, name, "name", )                  \
  X(QDateTime, lastWatched, "last_watched", ) \
  X(std::int64_t, totalSeconds, "total_seconds", 0)

// `names`: the display names joined with "\n".
#define SOLVANE_EPG_CHANNEL_COLUMNS(X) \
  X(QString, id, "id", )               \
  X(QString, names, "names", )         \
  X(OptText, icon, "icon", )           \
  X(QString, sourceUrl, "source_url", )

#define SOLVANE_EPG_MATCH_COLUMNS(X)      \
  X(QString, channelKey, "channel_key", ) \
  X(QString, epgChannelId, "epg_channel_id", )

#define SOLVANE_REMINDER_COLUMNS(X)            \
  X(std::int64_t, id, "id", 0)                 \
  X(QString, channelKey, "channel_key", )      \
  X(QString, channelName, "channel_name", )    \
  X(QString, epgChannelId, "epg_channel_id", ) \
  X(QString, title, "title", )                 \
  X(QDateTime, start, "start", )

// A row's members and its `fields` visitor, from a column list.
#define SOLVANE_TABLE_ROW_MEMBER(Type, member, column, initial) Type member{initial};
#define SOLVANE_TABLE_FIELD(Type, member, column, initial) f(#member, column, s.member);
#define SOLVANE_TABLE_ROW(COLUMNS)  \
  COLUMNS(SOLVANE_TABLE_ROW_MEMBER) \
  template <class S, class F>       \
  static void fields(S &s, F &&f) { \
    COLUMNS(SOLVANE_TABLE_FIELD)    \
  }

// A change set's members, one optional value per column.
#define SOLVANE_TABLE_CHANGE_MEMBER(Type, member, column, initial) Value<Type> member;
#define SOLVANE_TABLE_CHANGES(COLUMNS) COLUMNS(SOLVANE_TABLE_CHANGE_MEMBER)

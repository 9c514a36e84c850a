/*
 * Supplies the hash, text and JSON forms of the row types, builds the companions used for inserts,
 * and lets channel rows share equal texts. The row and companion methods only forward to the
 * rowsupport helpers, one macro line per type. The insert functions take the columns a caller has
 * to give as plain arguments and some optional ones as Value; the other members stay as default
 * construction left them. RepeatedTexts keeps two separate pools, one keyed by UTF-8 bytes for
 * text() and one keyed by QString for share(), and neither sees the other's entries.
 */
#include "data/db/rows.h"

#include "data/db/companions.h"
#include "data/db/row_support.h"

#include <QSet>

namespace solvane {

// The header only declares these three methods, and its std::hash specialisations call hashCode().
// A row type without a line below therefore compiles but fails to link once it is hashed or
// printed.
#define SOLVANE_ROW_METHODS(T)                                           \
  std::size_t T::hashCode() const { return rowsupport::hashRow(*this); } \
  QString T::toString() const { return rowsupport::toText(*this); }      \
  nlohmann::ordered_json T::toJson() const { return rowsupport::toJsonRow(*this); }
SOLVANE_ROW_METHODS(Source)
SOLVANE_ROW_METHODS(Channel)
SOLVANE_ROW_METHODS(StreamHealthData)
SOLVANE_ROW_METHODS(Favorite)
SOLVANE_ROW_METHODS(HistoryEntry)
SOLVANE_ROW_METHODS(EpgChannel)
SOLVANE_ROW_METHODS(EpgProgram)
SOLVANE_ROW_METHODS(EpgMatch)
SOLVANE_ROW_METHODS(Reminder)
#undef SOLVANE_ROW_METHODS

#define SOLVANE_COMPANION_METHODS(T)                                         \
  ColumnValues T::toColumns() const { return rowsupport::columnsOf(*this); } \
  QString T::toString() const { return rowsupport::toText(*this); }
SOLVANE_COMPANION_METHODS(SourcesCompanion)
SOLVANE_COMPANION_METHODS(ChannelsCompanion)
SOLVANE_COMPANION_METHODS(StreamHealthCompanion)
SOLVANE_COMPANION_METHODS(FavoritesCompanion)
SOLVANE_COMPANION_METHODS(EpgChannelsCompanion)
SOLVANE_COMPANION_METHODS(EpgProgramsCompanion)
SOLVANE_COMPANION_METHODS(EpgMatchesCompanion)
SOLVANE_COMPANION_METHODS(RemindersCompanion)
#undef SOLVANE_COMPANION_METHODS

SourcesCompanion SourcesCompanion::insert(QString name, Value<OptText> url, Value<bool> enabled,
                                          Value<std::int64_t> refreshHours, Value<OptTime> lastRefreshed,
                                          Value<OptText> catalogId) {
  // Only the name must be given: the other NOT NULL columns of sources have a default or the
  // automatic key.
  SourcesCompanion c;
  c.name = std::move(name);
  c.url = std::move(url);
  c.enabled = enabled;
  c.refreshHours = refreshHours;
  c.lastRefreshed = std::move(lastRefreshed);
  c.catalogId = std::move(catalogId);
  return c;
}

ChannelsCompanion ChannelsCompanion::insert(std::int64_t sourceId, std::int64_t position, QString name,
                                            QString url) {
  // These four are the NOT NULL columns of channels that have neither a default nor an automatic
  // key. The optional ones can be set on the returned companion.
  ChannelsCompanion c;
  c.sourceId = sourceId;
  c.position = position;
  c.name = std::move(name);
  c.url = std::move(url);
  return c;
}

StreamHealthCompanion StreamHealthCompanion::insert(QString url, QString status, QDateTime checkedAt,
                                                    Value<OptInt> responseMs, Value<OptInt> width,
                                                    Value<OptInt> height, Value<OptInt> bandwidth) {
  // The previous status and the fail count have no argument: the first column may be NULL, the
  // second has the table default 0.
  StreamHealthCompanion c;
  c.url = std::move(url);
  c.status = std::move(status);
  c.checkedAt = std::move(checkedAt);
  c.responseMs = responseMs;
  c.width = width;
  c.height = height;
  c.bandwidth = bandwidth;
  return c;
}

FavoritesCompanion FavoritesCompanion::insert(QString channelKey, QString name, std::int64_t position) {
  // There is no argument for added_at, whose table default is the time of the insert.
  FavoritesCompanion c;
  c.channelKey = std::move(channelKey);
  c.name = std::move(name);
  c.position = position;
  return c;
}

EpgChannelsCompanion EpgChannelsCompanion::insert(QString id, QString names, QString sourceUrl,
                                                  Value<OptText> icon) {
  EpgChannelsCompanion c;
  c.id = std::move(id);
  c.names = std::move(names);
  c.sourceUrl = std::move(sourceUrl);
  c.icon = std::move(icon);
  return c;
}

EpgProgramsCompanion EpgProgramsCompanion::insert(QString channelId, QDateTime start, QDateTime stop,
                                                  QString title, QString sourceUrl, Value<OptText> subTitle,
                                                  Value<OptText> description, Value<OptText> category) {
  EpgProgramsCompanion c;
  c.channelId = std::move(channelId);
  c.start = std::move(start);
  c.stop = std::move(stop);
  c.title = std::move(title);
  c.sourceUrl = std::move(sourceUrl);
  c.subTitle = std::move(subTitle);
  c.description = std::move(description);
  c.category = std::move(category);
  return c;
}

EpgMatchesCompanion EpgMatchesCompanion::insert(QString channelKey, QString epgChannelId) {
  EpgMatchesCompanion c;
  c.channelKey = std::move(channelKey);
  c.epgChannelId = std::move(epgChannelId);
  return c;
}

RemindersCompanion RemindersCompanion::insert(QString channelKey, QString channelName, QString epgChannelId,
                                              QString title, QDateTime start) {
  RemindersCompanion c;
  c.channelKey = std::move(channelKey);
  c.channelName = std::move(channelName);
  c.epgChannelId = std::move(epgChannelId);
  c.title = std::move(title);
  c.start = std::move(start);
  return c;
}

OptText RepeatedTexts::text(std::string_view utf8) {
  // Wraps the caller's bytes without copying them, so a hit costs no allocation for the key. This
  // key is good for the lookup only.
  const QByteArray key = QByteArray::fromRawData(utf8.data(), qsizetype(utf8.size()));
  if (const auto it = pool_.constFind(key); it != pool_.constEnd()) return *it;
  OptText text(Utf8Text(utf8.data(), qsizetype(utf8.size())).toString());
  // The stored key is a deep copy, since the pool outlives the caller's buffer; keeping the raw
  // key would leave it pointing at bytes that may be gone.
  pool_.insert(QByteArray(utf8.data(), qsizetype(utf8.size())), text);
  return text;
}

// Of three rows with the group "News", the first enters its text in the pool and the other two
// take that one. QString is implicitly shared, so their own buffers can be freed while the values
// stay equal.
void RepeatedTexts::share(Channel &row) {
  const auto share = [this](OptText &text) {
    if (!text) return;
    const auto it = byText_.constFind(*text);
    if (it == byText_.constEnd()) {
      byText_.insert(*text, text);
    } else {
      text = *it;
    }
  };
// Only columns of kind Shared expand to a call. A new kind in the column list needs its own line
// here, or the expansion does not compile.
#define SOLVANE_SHARE_IF_Shared(member) share(row.member);
#define SOLVANE_SHARE_IF_Key(member)
#define SOLVANE_SHARE_IF_Int(member)
#define SOLVANE_SHARE_IF_Packed(member)
#define SOLVANE_SHARE_IF_OptPacked(member)
#define SOLVANE_SHARE_IF_OptInt(member)
#define SOLVANE_SHARE(kind, member, Member, column) SOLVANE_SHARE_IF_##kind(member)
  SOLVANE_CHANNEL_COLUMNS(SOLVANE_SHARE)
#undef SOLVANE_SHARE
}

// Plain members are compared one by one, leaving at the first difference; the packed texts are no
// members and are compared together at the end.
bool operator==(const Channel &a, const Channel &b) {
#define SOLVANE_SAME_MEMBER(kind, member, Member, column) \
  SOLVANE_IF_MEMBER_##kind(if (!(a.member == b.member)) return false;)
  SOLVANE_CHANNEL_COLUMNS(SOLVANE_SAME_MEMBER)
#undef SOLVANE_SAME_MEMBER
  return a.texts() == b.texts();
}

// The pool lives for this call only, so texts are shared within one list, not between lists. They
// stay valid afterwards because each row holds its own reference.
void shareRepeatedTexts(std::vector<Channel> &rows) {
  RepeatedTexts pool;
  for (Channel &row : rows) pool.share(row);
}

}  // namespace solvane

#include "data/db/rows.h"

#include "data/db/companions.h"
#include "data/db/row_support.h"

#include <QSet>

namespace solvane {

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

void RepeatedTexts::share(Channel &row) {
  const auto share = [this](OptText &text) {
    if (!text) return;
    const auto it = pool_.constFind(*text);
    if (it == pool_.constEnd()) {
      pool_.insert(*text, text);
    } else {
      text = *it;
    }
  };
  share(row.groupTitle);
  share(row.language);
  share(row.country);
  share(row.userAgent);
  share(row.referrer);
  share(row.catchupType);
  share(row.logo);
}

void Channel::setText(int field, std::optional<QStringView> v) {
  Texts texts;
  for (int f = 0; f < kTextFieldCount; ++f) texts[f] = text(f);
  texts[field] = v;
  setTexts(texts);  // the views stay valid until the new string replaces the old
}

void Channel::setTexts(const Texts &texts) { joinTexts(texts, nullptr); }

void Channel::setTexts(const Texts &texts, QStringView address, std::optional<QStringView> logoText) {
  const std::array<QStringView, 2> extra{address, logoText.value_or(QStringView())};
  const std::array<qsizetype, 2> at = joinTexts(texts, &extra);
  url = sharedText(at[0], address.size());
  logo = logoText ? OptText(sharedText(at[1], logoText->size())) : OptText();
}

std::array<qsizetype, 2> Channel::joinTexts(const Texts &texts, const std::array<QStringView, 2> *extra) {
  const QStringView name = texts[kName].value_or(QStringView());
  qsizetype size = name.size();
  for (int f = kName + 1; f < kTextFieldCount; ++f) {
    if (texts[f] && *texts[f] != name) size += texts[f]->size();
  }
  if (extra) size += (*extra)[0].size() + (*extra)[1].size() + 2;
  QString joined;
  joined.reserve(size + 1);
  joined += name;
  joined += QChar(u'\0');
  std::array<std::int32_t, kTextFieldCount> start{0, -1, -1, -1};
  std::array<std::int32_t, kTextFieldCount> sizes{};
  sizes[kName] = std::int32_t(name.size());
  for (int f = kName + 1; f < kTextFieldCount; ++f) {
    if (!texts[f]) continue;
    sizes[f] = std::int32_t(texts[f]->size());
    if (*texts[f] == name) {
      start[f] = 0;
      continue;
    }
    start[f] = std::int32_t(joined.size());
    joined += *texts[f];
  }
  std::array<qsizetype, 2> at{};
  if (extra) {
    for (std::size_t k = 0; k < extra->size(); ++k) {
      at[k] = joined.size();
      joined += (*extra)[k];
      joined += QChar(u'\0');
    }
  }
  texts_ = std::move(joined);
  start_ = start;
  size_ = sizes;
  return at;
}

QString Channel::nameText() const { return texts_.isNull() ? QString() : sharedText(0, size_[kName]); }

QString Channel::sharedText(qsizetype start, qsizetype size) const {
  // Characters of the row's string ended by a NUL of it: a string as any
  // other, sharing the row's (and copied before a change).
  QString::DataPointer shared = texts_.data_ptr();
  shared.ptr += start;
  shared.size = size;
  return QString(std::move(shared));
}

bool operator==(const Channel &a, const Channel &b) {
  if (a.id != b.id || a.sourceId != b.sourceId || a.position != b.position || a.url != b.url ||
      a.logo != b.logo || a.groupTitle != b.groupTitle || a.language != b.language ||
      a.country != b.country || a.userAgent != b.userAgent || a.referrer != b.referrer ||
      a.catchupType != b.catchupType || a.catchupDays != b.catchupDays)
    return false;
  for (int f = 0; f < Channel::kTextFieldCount; ++f) {
    if (a.text(f) != b.text(f)) return false;
  }
  return true;
}

void shareRepeatedTexts(std::vector<Channel> &rows) {
  RepeatedTexts pool;
  for (Channel &row : rows) pool.share(row);
}

}  // namespace solvane

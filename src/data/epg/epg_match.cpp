#include "data/epg/epg_match.h"

#include "core/name_keys.h"

#include <QRegularExpression>

namespace solvane {

const QHash<QString, QStringList> &builtInEpgAliases() {
  static const QHash<QString, QStringList> aliases = {
      {QStringLiteral("channel13.il"), {QStringLiteral("רשת"), QStringLiteral("רשת 13")}},
      {QStringLiteral("keshet12.il"), {QStringLiteral("קשת"), QStringLiteral("ערוץ 12")}},
      {QStringLiteral("now14.il"), {QStringLiteral("ערוץ 14")}},
      {QStringLiteral("knesset.il"), {QStringLiteral("ערוץ הכנסת")}},
      {QStringLiteral("knessetchannel.il"), {QStringLiteral("ערוץ הכנסת")}},
      {QStringLiteral("i24newshebrew.il"), {QStringLiteral("עברית i24")}},
      {QStringLiteral("hidabroot.il"), {QStringLiteral("ערוץ הידברות")}},
      {QStringLiteral("channel9.il"), {QStringLiteral("ערוץ 9")}},
      {QStringLiteral("makan33.il"), {QStringLiteral("מכאן")}},
      {QStringLiteral("yamtichoni.il"), {QStringLiteral("ים תיכוני")}},
      {QStringLiteral("vivapremium.il"), {QStringLiteral("ויוה פרימיום")}},
  };
  return aliases;
}

const QStringList &epgStopWords() {
  static const QStringList words = {
      QStringLiteral("channel"), QStringLiteral("tv"),      QStringLiteral("live"),
      QStringLiteral("ערוץ"),    QStringLiteral("שידור"),   QStringLiteral("חי"),
      QStringLiteral("בשידור"),  QStringLiteral("канал"),   QStringLiteral("قناة"),
  };
  return words;
}

QStringList epgNameKeys(const QString &name) {
  static const QRegularExpression bracketed(QStringLiteral("\\([^)]*\\)|\\[[^\\]]*\\]"));
  static const QRegularExpression separators(QStringLiteral("[\\s._\\-|/+]+"));
  QStringList keys;
  const QString first = normalizeChannelName(name);
  if (first.size() > 1) keys.append(first);
  QString loose = name.toLower();
  loose.replace(bracketed, QStringLiteral(" "));
  QStringList words;
  for (const QString &piece : loose.split(separators, Qt::SkipEmptyParts)) {
    if (!epgStopWords().contains(piece)) words.append(piece);
  }
  const QString second = normalizeChannelName(words.join(u' '));
  if (second.size() > 1 && second != first) keys.append(second);
  return keys;
}

EpgIndex EpgIndex::build(const std::vector<EpgChannel> &channels) {
  static const QRegularExpression countryEnding(QStringLiteral("\\.[a-z]{2}$"));
  EpgIndex index;
  index.channelCount = static_cast<int>(channels.size());
  auto put = [](QHash<QString, QString> &map, const QString &key, const QString &id) {
    if (!map.contains(key)) map.insert(key, id);
  };
  for (const EpgChannel &c : channels) {
    put(index.ids, c.id.toLower(), c.id);
    for (const QString &display : c.names.split(u'\n')) {
      for (const QString &key : epgNameKeys(display)) put(index.names, key, c.id);
    }
    QString bare = c.id;
    bare.remove(countryEnding);
    for (const QString &key : epgNameKeys(bare)) put(index.names, key, c.id);
  }
  return index;
}

std::optional<QString> matchEpgChannel(const MergedChannel &channel, const EpgIndex &index,
                                       const ChannelAliases &aliases, const EpgOverrides &overrides) {
  if (const auto found = overrides.constFind(channel.key); found != overrides.constEnd()) return *found;
  if (index.empty()) return std::nullopt;

  QStringList tvgIds;
  for (const StreamLink &link : channel.links) {
    if (!link.channel->tvgId) continue;
    const QString id = link.channel->tvgId->trimmed();
    if (!id.isEmpty() && !tvgIds.contains(id)) tvgIds.append(id);
  }
  auto bareId = [](const QString &id) {
    const qsizetype at = id.indexOf(u'@');
    return (at < 0 ? id : id.left(at)).trimmed().toLower();
  };
  for (const QString &id : tvgIds) {
    if (auto hit = index.ids.constFind(id.toLower()); hit != index.ids.constEnd()) return *hit;
    if (auto hit = index.ids.constFind(bareId(id)); hit != index.ids.constEnd()) return *hit;
  }

  QStringList candidates;
  auto add = [&](const QString &name) {
    if (!candidates.contains(name)) candidates.append(name);
  };
  add(channel.name);
  for (const StreamLink &link : channel.links) {
    add(link.channel->name);
    if (link.channel->tvgName) add(*link.channel->tvgName);
  }
  for (const QString &id : tvgIds) {
    for (const QString &alias : builtInEpgAliases().value(bareId(id))) add(alias);
  }
  for (const QString &id : tvgIds) {
    for (const QString &alias : aliases.value(bareId(id))) add(alias);
  }
  for (const QString &name : candidates) {
    if (auto hit = index.names.constFind(normalizeChannelName(name)); hit != index.names.constEnd()) return *hit;
  }
  for (const QString &name : candidates) {
    for (const QString &key : epgNameKeys(name)) {
      if (auto hit = index.names.constFind(key); hit != index.names.constEnd()) return *hit;
    }
  }
  return std::nullopt;
}

}  // namespace solvane

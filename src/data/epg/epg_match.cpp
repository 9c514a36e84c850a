/*
 * Finds the guide channel for a merged channel by hash lookups, strongest evidence first: the
 * user's choice, tvg ids, plain name keys, then loose ones. EpgIndex::build fills the tables and
 * matchEpgChannel queries them with keys from the same helpers, so a change to a key rule must
 * reach both sides. The first hit ends the search, which makes the order of links, names and
 * aliases part of the result.
 */
#include "data/epg/epg_match.h"

#include "core/name_keys.h"

#include <QRegularExpression>

namespace solvane {

// Keys must have the form that bareId in matchEpgChannel produces, lower case and without an "@"
// part, or they are not found. The values are ordinary names and go through the same key rules as
// the others.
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

// Compared with lower-cased whole words, so entries must be lower case: "tv" is dropped from
// "Sport TV" but not from "TVSport".
const QStringList &epgStopWords() {
  static const QStringList words = {
      QStringLiteral("channel"), QStringLiteral("tv"),    QStringLiteral("live"),
      QStringLiteral("ערוץ"),    QStringLiteral("שידור"), QStringLiteral("חי"),
      QStringLiteral("בשידור"),  QStringLiteral("канал"), QStringLiteral("قناة"),
  };
  return words;
}

namespace {

// The second name key before its length rule: the lower-cased words without
// bracketed parts and stop words, split at white space and . _ - | / +.
QString looseNameKey(const QString &name) {
  static const QRegularExpression bracketed(QStringLiteral("\\([^)]*\\)|\\[[^\\]]*\\]"));
  QString loose = name.toLower();
  // The test spares names without brackets the expression. The space put in keeps the words on
  // both sides apart.
  if (loose.contains(u'(') || loose.contains(u'[')) loose.replace(bracketed, QStringLiteral(" "));
  QString words;
  words.reserve(loose.size());
  auto isSeparator = [](QChar c) {
    return c.isSpace() || c == u'.' || c == u'_' || c == u'-' || c == u'|' || c == u'/' || c == u'+';
  };
  const QStringView all(loose);
  // Walks word by word: "Sport-1 TV (HD)" leaves "sport 1" for the normalisation below.
  qsizetype at = 0;
  while (at < all.size()) {
    while (at < all.size() && isSeparator(all[at])) ++at;
    qsizetype end = at;
    while (end < all.size() && !isSeparator(all[end])) ++end;
    // Separators at the end of the name leave an empty word, which is skipped.
    if (end > at) {
      const QStringView word = all.mid(at, end - at);
      if (!epgStopWords().contains(word)) {
        if (!words.isEmpty()) words += u' ';
        words += word;
      }
    }
    at = end;
  }
  return normalizeChannelName(words);
}

}  // namespace

QStringList epgNameKeys(const QString &name) {
  QStringList keys;
  const QString first = normalizeChannelName(name);
  if (first.size() > 1) keys.append(first);
  const QString second = looseNameKey(name);
  // Left out when it equals the first, so the two keys are distinct.
  if (second.size() > 1 && second != first) keys.append(second);
  return keys;
}

EpgIndex EpgIndex::build(const std::vector<EpgChannel> &channels) {
  // Matches a lower-case ending only, and the id is not lower-cased before it is applied.
  static const QRegularExpression countryEnding(QStringLiteral("\\.[a-z]{2}$"));
  EpgIndex index;
  index.channelCount = static_cast<int>(channels.size());
  index.ids.reserve(channels.size());
  index.names.reserve(channels.size() * 3);
  // Keeps the first entry for a key. The value is the id in its stored spelling, which is what a
  // match returns.
  auto put = [](QHash<QString, QString> &map, const QString &key, const QString &id) {
    if (!map.contains(key)) map.insert(key, id);
  };
  for (const EpgChannel &c : channels) {
    put(index.ids, c.id.toLower(), c.id);
    // Display names are stored in one text, separated by line breaks.
    for (const QString &display : c.names.split(u'\n')) {
      for (const QString &key : epgNameKeys(display)) put(index.names, key, c.id);
    }
    // The id without its country ending serves as one more name. An earlier channel's id therefore
    // wins over a later channel's display name with the same key.
    QString bare = c.id;
    bare.remove(countryEnding);
    for (const QString &key : epgNameKeys(bare)) put(index.names, key, c.id);
  }
  return index;
}

std::optional<QString> matchEpgChannel(const MergedChannel &channel, const EpgIndex &index,
                                       const ChannelAliases &aliases, const EpgOverrides &overrides) {
  // Comes before the empty-index check, so a manual choice holds even with no guide stored. An
  // empty text is returned as a value, distinct from absent.
  if (const auto found = overrides.constFind(channel.key); found != overrides.constEnd()) return *found;
  if (index.empty()) return std::nullopt;

  QStringList tvgIds;
  for (const StreamLink &link : channel.links) {
    const auto tvgId = link.channel->tvgId();
    if (!tvgId) continue;
    const QString id = tvgId->toString().trimmed();
    if (!id.isEmpty() && !tvgIds.contains(id)) tvgIds.append(id);
  }
  // "News.il@HD" becomes "news.il".
  auto bareId = [](const QString &id) {
    const qsizetype at = id.indexOf(u'@');
    return (at < 0 ? id : id.left(at)).trimmed().toLower();
  };
  // Each id is tried in full and then bare before the next id gets a turn.
  for (const QString &id : tvgIds) {
    if (auto hit = index.ids.constFind(id.toLower()); hit != index.ids.constEnd()) return *hit;
    if (auto hit = index.ids.constFind(bareId(id)); hit != index.ids.constEnd()) return *hit;
  }

  // The order is the priority: merged name, link names, built-in aliases, catalogue aliases.
  QStringList candidates;
  auto add = [&](const QString &name) {
    if (!candidates.contains(name)) candidates.append(name);
  };
  add(channel.name);
  for (const StreamLink &link : channel.links) {
    add(link.channel->name().toString());
    if (const auto tvgName = link.channel->tvgName()) add(tvgName->toString());
  }
  for (const QString &id : tvgIds) {
    for (const QString &alias : builtInEpgAliases().value(bareId(id))) add(alias);
  }
  for (const QString &id : tvgIds) {
    for (const QString &alias : aliases.value(bareId(id))) add(alias);
  }
  // Runs parallel to `candidates`; the loose pass reads it by the same index.
  QStringList plainKeys;
  plainKeys.reserve(candidates.size());
  // Every plain key is tried before any loose one, so an exact hit on the last alias beats a loose
  // hit on the channel's own name.
  for (const QString &name : candidates) {
    plainKeys.append(normalizeChannelName(name));
    if (auto hit = index.names.constFind(plainKeys.back()); hit != index.names.constEnd()) return *hit;
  }
  // The plain keys all missed above, so only the loose keys are left to try.
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    const QString loose = looseNameKey(candidates.at(i));
    // A loose key equal to the plain key has already missed, and build stores no key of one
    // character.
    if (loose.size() <= 1 || loose == plainKeys.at(i)) continue;
    if (auto hit = index.names.constFind(loose); hit != index.names.constEnd()) return *hit;
  }
  return std::nullopt;
}

}  // namespace solvane

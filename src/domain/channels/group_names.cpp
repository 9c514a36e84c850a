/*
 * Turns a category key into display text by way of a message key. The key is normalised and looked
 * up in one fixed table, and the message key found there is resolved through AppLocalizations, so
 * the table itself holds no display text. A missing or empty key is answered before the table is
 * consulted.
 */
#include "domain/channels/group_names.h"

#include <QHash>

namespace solvane {

namespace {

// Looked-up key -> message key.
const QHash<QString, QString> &categoryMessages() {
  // Built on the first call and shared by later ones. Several keys may lead to one message: "film"
  // and "movies" both give "groupMovies".
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> t;
    const auto add = [&t](std::initializer_list<const char *> keys, const char *message) {
      for (const char *k : keys) t.insert(QString::fromLatin1(k), QString::fromLatin1(message));
    };
    add({"xxx"}, "groupAdults");
    add({"animation"}, "groupAnimation");
    add({"auto"}, "groupAuto");
    add({"business"}, "groupBusiness");
    add({"classic"}, "groupClassic");
    add({"comedy"}, "groupComedy");
    add({"cooking"}, "groupCooking");
    add({"culture"}, "groupCulture");
    add({"documentary"}, "groupDocumentary");
    add({"education"}, "groupEducation");
    add({"entertainment"}, "groupEntertainment");
    add({"family"}, "groupFamily");
    add({"general"}, "groupGeneral");
    add({"kids", "children"}, "groupKids");
    add({"legislative"}, "groupLegislative");
    add({"lifestyle"}, "groupLifestyle");
    add({"movies", "movie", "films", "film"}, "groupMovies");
    add({"music"}, "groupMusic");
    add({"news"}, "groupNews");
    add({"outdoor"}, "groupOutdoor");
    add({"religious"}, "groupReligious");
    add({"science"}, "groupScience");
    add({"series"}, "groupSeries");
    add({"shop", "shopping"}, "groupShopping");
    add({"sports", "sport"}, "groupSports");
    add({"travel"}, "groupTravel");
    add({"weather"}, "groupWeather");
    return t;
  }();
  return table;
}

}  // namespace

QString groupDisplayName(const AppLocalizations &l10n, const std::optional<QString> &key) {
  if (!key) return l10n.text(QStringLiteral("groupAll"));
  if (key->isEmpty()) return l10n.text(QStringLiteral("groupOther"));
  // Table keys must be lower-case and without outer spaces to be found: " Sport " is looked up as
  // "sport" and gives "groupSports".
  const auto it = categoryMessages().constFind(key->trimmed().toLower());
  if (it == categoryMessages().constEnd()) return *key;
  return l10n.text(*it);
}

}  // namespace solvane

/*
 * Turns the program's state into a JSON backup text and merges such a text back in. `buildBackup`
 * reads sources, favorites and guide matches from the database, adds the carried preferences and
 * dumps one object. On the way back `decodeBackupBytes` turns raw bytes into text, and
 * `restoreBackup` passes that text through `check`, which either throws `BackupFormatError` or
 * returns a typed `Document`. Checking ends before the first write, so a malformed file changes
 * nothing. The restore adds sources and favorites, switches library entries on or off and stores
 * settings, but deletes no existing source.
 */
#include "features/settings/state/backup.h"

#include "app/state/preference_store.h"
#include "core/app_log.h"
#include "core/stream_links.h"
#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"
#include "features/adult/state/adult_controller.h"
#include "features/settings/state/preference_keys.h"
#include "features/settings/state/settings.h"

#include <QSet>
#include <QStringDecoder>

#include <QCoro/QCoroFuture>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace solvane {
namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &s) { return s.toStdString(); }
// The value must already be known to be a string: on another kind `get` throws the JSON library's
// own exception, which `check` catches only around the parse.
QString text(const Json &j) { return QString::fromStdString(j.get<std::string>()); }

// What each carried key holds; a value of another kind is not restored.
enum class Kind { text, truth, integer, texts };

// Keys not named here count as truth values. A new carried key that holds text, a number or a list
// must be added to its branch, or `settingValue` finds no boolean and skips it on every restore.
Kind kindOf(const QString &key) {
  if (key == QLatin1String(prefkeys::kLocale) || key == QLatin1String(prefkeys::kParentalPinHash) ||
      key == QLatin1String(prefkeys::kParentalPinSalt))
    return Kind::text;
  if (key == QLatin1String(prefkeys::kScanConcurrency) || key == QLatin1String(prefkeys::kTimeshiftMinutes) ||
      key == QLatin1String(prefkeys::kMinQualityHeight) || key == QLatin1String(prefkeys::kMaxLoadMs))
    return Kind::integer;
  if (key == QLatin1String(prefkeys::kEpgManualUrls) || key == QLatin1String(prefkeys::kLockedGroups) ||
      key == QLatin1String(prefkeys::kLockedChannels))
    return Kind::texts;
  return Kind::truth;
}

// The last branch takes whatever is neither truth value, integer nor text and walks it as a list
// of strings, so a new alternative in `PreferenceValue` needs a branch of its own here.
Json toJson(const PreferenceValue &v) {
  return std::visit(
      [](const auto &x) -> Json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint64>) {
          return x;
        } else if constexpr (std::is_same_v<T, QString>) {
          return utf8(x);
        } else {
          Json list = Json::array();
          for (const QString &s : x) list.push_back(utf8(s));
          return list;
        }
      },
      v);
}

// The value to store for a settings member, or none to skip it: a value of
// the key's own kind only (a real number, null or an object never), numbers
// held to the setting's range.
std::optional<PreferenceValue> settingValue(const QString &key, const Json &v) {
  switch (kindOf(key)) {
    case Kind::truth:
      if (v.is_boolean()) return v.get<bool>();
      return std::nullopt;
    case Kind::text:
      if (v.is_string()) return text(v);
      return std::nullopt;
    case Kind::integer: {
      // The parser keeps 5 as an integer but 5.0 as a real number, so 5.0 is skipped. So is an
      // integer too large for 64 bits, which the parser also stores as a real number.
      if (!v.is_number_integer()) return std::nullopt;
      qint64 n = 0;
      if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Held to the signed maximum before the cast: 18446744073709551615 would otherwise turn
        // into -1 and be clamped towards the low end of the range instead of the high one.
        n = u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                ? std::numeric_limits<qint64>::max()
                : static_cast<qint64>(u);
      } else {
        n = v.get<std::int64_t>();
      }
      return clampSetting(key, n);
    }
    case Kind::texts: {
      if (!v.is_array()) return std::nullopt;
      QStringList list;
      for (const Json &item : v) {
        // One item of another kind drops the whole list rather than restoring part of it. An empty
        // array is valid and gives an empty list.
        if (!item.is_string()) return std::nullopt;
        list.append(text(item));
      }
      return list;
    }
  }
  return std::nullopt;
}

// Never returns, so callers may use the value right after their check without an else branch. The
// text names the place, for example `type: sources[2].url`.
[[noreturn]] void wrongType(const std::string &where) {
  throw BackupFormatError(QStringLiteral("type: ") + QString::fromStdString(where));
}

// Absent or of the kind `ok` accepts.
template <class Ok>
void expectOptional(const Json &object, const char *member, Ok ok, const std::string &where) {
  const auto it = object.find(member);
  // A member that is present but null counts as present, so `"url": null` fails the file while a
  // missing `url` passes.
  if (it != object.end() && !ok(*it)) wrongType(where + "." + member);
}

// The pointer leads into `doc` and is valid only while that object lives unchanged; null means the
// member is absent.
const Json *member(const Json &doc, const char *name) {
  const auto it = doc.find(name);
  return it == doc.end() ? nullptr : &*it;
}

// The checked document: every member the restore reads has its kind.
struct Document {
  struct SourceItem {
    std::optional<QString> name;
    std::optional<QString> url;
    bool enabled = true;
    qint64 refreshHours = 24;
  };
  std::vector<SourceItem> sources;
  std::vector<SourceItem> adultSources;
  std::vector<std::pair<QString, bool>> library;
  std::vector<std::pair<QString, QString>> favorites;  // key, name
  std::vector<std::pair<QString, QString>> epgMatches;
  std::vector<std::pair<QString, std::optional<PreferenceValue>>> settings;
};

const auto isString = [](const Json &j) { return j.is_string(); };
const auto isBool = [](const Json &j) { return j.is_boolean(); };
const auto isNumber = [](const Json &j) { return j.is_number(); };

// An absent list gives an empty result, a list of the wrong kind throws. With `withSettings`
// false, `enabled` and `refreshHours` are neither checked nor read, and the items keep their
// defaults.
std::vector<Document::SourceItem> readSourceList(const Json &doc, const char *name, bool withSettings) {
  std::vector<Document::SourceItem> out;
  const Json *list = member(doc, name);
  if (!list) return out;
  if (!list->is_array()) wrongType(name);
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json &e = (*list)[i];
    const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
    if (!e.is_object()) wrongType(where);
    expectOptional(e, "name", isString, where);
    expectOptional(e, "url", isString, where);
    Document::SourceItem item;
    if (const Json *n = member(e, "name")) item.name = text(*n);
    if (const Json *u = member(e, "url")) item.url = text(*u);
    if (withSettings) {
      expectOptional(e, "enabled", isBool, where);
      expectOptional(e, "refreshHours", isNumber, where);
      if (const Json *en = member(e, "enabled")) item.enabled = en->get<bool>();
      if (const Json *h = member(e, "refreshHours")) {
        // Clamped while still a double, because casting a double outside the integer's range is
        // undefined: 1e300 becomes `kMaxRefreshHours` first. The cast then cuts the fraction off.
        const double hours = std::clamp(h->get<double>(), static_cast<double>(kMinRefreshHours),
                                        static_cast<double>(kMaxRefreshHours));
        item.refreshHours = static_cast<qint64>(hours);
      }
    }
    out.push_back(std::move(item));
  }
  return out;
}

// Reads an object as key and value pairs in the file's order. `ok` runs before `read` on each
// value, so `read` may rely on the kind; a bad value throws with its key, as in `library.`
// followed by that key.
template <class Read>
std::vector<std::pair<QString, typename std::invoke_result_t<Read, const Json &>>> readMap(
    const Json &doc, const char *name, bool (*ok)(const Json &), Read read) {
  std::vector<std::pair<QString, std::invoke_result_t<Read, const Json &>>> out;
  const Json *map = member(doc, name);
  if (!map) return out;
  if (!map->is_object()) wrongType(name);
  for (auto it = map->begin(); it != map->end(); ++it) {
    if (!ok(it.value())) wrongType(std::string(name) + "." + it.key());
    out.emplace_back(QString::fromStdString(it.key()), read(it.value()));
  }
  return out;
}

// Parses and validates without touching database or preferences. Outside `settings`, a wrong kind
// in a member that is read rejects the whole file.
Document check(const QString &input) {
  Json doc;
  try {
    doc = Json::parse(input.toStdString());
  } catch (const Json::exception &) {
    // The parser's exception is replaced here, so callers have only `BackupFormatError` to handle
    // for text that is not JSON.
    throw BackupFormatError(QStringLiteral("not json"));
  }
  if (!doc.is_object()) throw BackupFormatError(QStringLiteral("not json"));
  const Json *format = member(doc, "format");
  if (!format || !format->is_string() || format->get<std::string>() != kBackupFormat)
    throw BackupFormatError(QStringLiteral("format"));

  Document d;
  d.sources = readSourceList(doc, "sources", true);
  d.adultSources = readSourceList(doc, "adultSources", false);
  d.library = readMap(
      doc, "library", [](const Json &j) { return j.is_boolean(); },
      [](const Json &j) { return j.get<bool>(); });
  d.epgMatches = readMap(
      doc, "epgMatches", [](const Json &j) { return j.is_string(); }, [](const Json &j) { return text(j); });

  if (const Json *favs = member(doc, "favorites")) {
    if (!favs->is_array()) wrongType("favorites");
    for (std::size_t i = 0; i < favs->size(); ++i) {
      const Json &e = (*favs)[i];
      const std::string where = "favorites[" + std::to_string(i) + "]";
      if (!e.is_object()) wrongType(where);
      const Json *key = member(e, "key");
      // Unlike the members of a source, `key` is required, because the favorite is stored under
      // it. A missing name becomes an empty string.
      if (!key || !key->is_string()) wrongType(where + ".key");
      expectOptional(e, "name", isString, where);
      const Json *name = member(e, "name");
      d.favorites.emplace_back(text(*key), name ? text(*name) : QString());
    }
  }

  if (const Json *settings = member(doc, "settings")) {
    if (!settings->is_object()) wrongType("settings");
    // In the carried keys' order; other members are ignored.
    for (const char *k : prefkeys::kBackupPreferenceKeys) {
      const auto it = settings->find(k);
      if (it == settings->end()) continue;
      const QString key = QString::fromLatin1(k);
      // A setting of the wrong kind is left out and the others still count, where a wrong kind in
      // the lists above fails the file.
      if (auto v = settingValue(key, *it)) d.settings.emplace_back(key, std::move(v));
    }
    // The digest is useless without its salt and the salt without its
    // digest: a file carrying only one of them could lock the user out.
    const auto has = [&d](const char *k) {
      return std::any_of(d.settings.begin(), d.settings.end(),
                         [k](const auto &kv) { return kv.first == QLatin1String(k); });
    };
    // Compares what survived `settingValue`, not what the file contains: a digest given as text
    // beside a salt given as a number leaves only the digest, so both are dropped and the stored
    // pair stays as it is.
    if (has(prefkeys::kParentalPinHash) != has(prefkeys::kParentalPinSalt)) {
      std::erase_if(d.settings, [](const auto &kv) {
        return kv.first == QLatin1String(prefkeys::kParentalPinHash) ||
               kv.first == QLatin1String(prefkeys::kParentalPinSalt);
      });
    }
  }
  return d;
}

}  // namespace

// `db` and `prefs` are held by reference across the awaits, so both must outlive the task.
QCoro::Task<QString> buildBackup(AppDatabase &db, const PreferenceStore &prefs, QDateTime now) {
  auto readingSources = db.allSources();
  const std::vector<Source> sources = co_await readingSources;
  auto readingFavorites = db.runJob<std::vector<Favorite>>([](dbdetail::SqliteDb &s) {
    // `rowid` settles the order of favorites with the same position, so the list is written in a
    // fixed order, which the restore follows when adding.
    return s.selectRows<Favorite>("FROM \"favorites\" ORDER BY \"position\", rowid");
  });
  const std::vector<Favorite> favorites = co_await readingFavorites;
  auto readingMatches = db.runJob<std::vector<EpgMatch>>(
      [](dbdetail::SqliteDb &s) { return s.selectRows<EpgMatch>("FROM \"epg_matches\" ORDER BY rowid"); });
  const std::vector<EpgMatch> matches = co_await readingMatches;

  Json doc = Json::object();
  doc["format"] = kBackupFormat;
  doc["version"] = kBackupVersion;
  doc["createdAt"] = utf8(now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  Json plain = Json::array();
  Json library = Json::object();
  Json adult = Json::array();
  for (const Source &s : sources) {
    // Each source goes to one of three places: without a catalog id to `sources`, in the adult
    // catalog to `adultSources`, and otherwise to `library`, where only its on or off state is
    // kept under the catalog id. The first two are identified by address, so a row without one is
    // left out.
    if (!s.catalogId) {
      if (!s.url) continue;
      plain.push_back(Json{{"name", utf8(s.name)},
                           {"url", utf8(*s.url)},
                           {"enabled", s.enabled},
                           {"refreshHours", s.refreshHours}});
    } else if (*s.catalogId == kAdultCatalogId) {
      if (s.url) adult.push_back(Json{{"name", utf8(s.name)}, {"url", utf8(*s.url)}});
    } else {
      library[utf8(*s.catalogId)] = s.enabled;
    }
  }
  doc["sources"] = std::move(plain);
  doc["library"] = std::move(library);
  doc["adultSources"] = std::move(adult);
  Json favs = Json::array();
  for (const Favorite &f : favorites)
    favs.push_back(Json{{"key", utf8(f.channelKey)}, {"name", utf8(f.name)}});
  doc["favorites"] = std::move(favs);
  Json epg = Json::object();
  for (const EpgMatch &m : matches) epg[utf8(m.channelKey)] = utf8(m.epgChannelId);
  doc["epgMatches"] = std::move(epg);
  Json settings = Json::object();
  for (const char *k : prefkeys::kBackupPreferenceKeys) {
    // A preference with no stored value is omitted instead of written as a default, so restoring
    // the file leaves that key untouched on the target.
    if (const auto v = prefs.value(QString::fromLatin1(k))) settings[k] = toJson(*v);
  }
  doc["settings"] = std::move(settings);
  co_return QString::fromStdString(doc.dump(2));
}

// The text is taken by value so that it lives in the coroutine across its suspensions; `db` and
// `prefs` must outlive the task. An empty result means the PIN was refused, while a bad file
// throws.
QCoro::Task<std::optional<RestoreResult>> restoreBackup(QString input, AppDatabase &db,
                                                        PreferenceStore &prefs, PinGate pinGate) {
  const Document d = check(input);
  // Asked before anything is written, and against the PIN stored now, since the file may carry
  // another digest that replaces it at the end. Without a stored digest or without a gate the
  // restore goes straight on.
  if (pinGate && prefs.getString(QString::fromLatin1(prefkeys::kParentalPinHash))) {
    auto asking = pinGate();
    const bool allowed = co_await asking;
    if (!allowed) co_return std::nullopt;
  }

  auto readingSources = db.allSources();
  const std::vector<Source> existing = co_await readingSources;
  QSet<QString> known;
  for (const Source &s : existing) {
    // Addresses of all existing sources count, whatever their catalog, and are compared as exact
    // text.
    if (s.url) known.insert(*s.url);
  }

  RestoreResult result;
  int refused = 0;
  const auto allowed = [&refused](const QString &url) {
    if (isAllowedStreamUrl(url)) return true;
    ++refused;
    return false;
  };
  for (const Document::SourceItem &item : d.sources) {
    // The order of the tests matters: an address already known is passed over before `allowed` can
    // count it as refused. Refused addresses do not enter `known`, so one listed twice counts
    // twice in the log.
    if (!item.url || known.contains(*item.url) || !allowed(*item.url)) continue;
    SourcesCompanion row;
    row.name = item.name.value_or(*item.url);
    row.url = OptText(*item.url);
    row.enabled = item.enabled;
    row.refreshHours = static_cast<std::int64_t>(item.refreshHours);
    auto adding = db.addSource(row);
    co_await adding;
    // A file that lists one address twice adds it once.
    known.insert(*item.url);
    ++result.sourcesAdded;
  }
  // Runs after the plain sources and shares `known` with them, so an address found in both lists
  // is added once, as a plain source.
  for (const Document::SourceItem &item : d.adultSources) {
    if (!item.url || known.contains(*item.url) || !allowed(*item.url)) continue;
    SourcesCompanion row;
    row.name = item.name.value_or(*item.url);
    row.url = OptText(*item.url);
    row.catalogId = OptText(kAdultCatalogId);
    auto adding = db.addSource(row);
    co_await adding;
    known.insert(*item.url);
    ++result.sourcesAdded;
  }
  if (refused > 0)
    AppLog::write(QStringLiteral("restore: %1 sources dropped, their address is not %2")
                      .arg(QString::number(refused), QLatin1String(kAllowedStreamSchemesText)));
  // Walks the sources read before the additions, which suffices because the rows added above are
  // plain or adult ones. A library entry whose catalog id has no source here is ignored, and one
  // already in the wanted state causes no write.
  for (const Source &s : existing) {
    // The adult section's sources are carried as sources, never as a list.
    if (!s.catalogId || *s.catalogId == kAdultCatalogId) continue;
    const auto it = std::find_if(d.library.begin(), d.library.end(),
                                 [&s](const auto &kv) { return kv.first == *s.catalogId; });
    if (it == d.library.end() || it->second == s.enabled) continue;
    SourcesCompanion change;
    change.enabled = it->second;
    auto updating = db.updateSource(s.id, change);
    co_await updating;
  }
  for (const auto &[key, name] : d.favorites) {
    auto adding = db.addFavorite(key, name);
    co_await adding;
    // Counts the favorites carried by the file, whether or not the channel was a favorite before.
    ++result.favorites;
  }
  for (const auto &[key, id] : d.epgMatches) {
    auto matching = db.setEpgMatch(key, id);
    co_await matching;
  }
  // Stored last and in a single call, so the PIN digest and its salt are handed over together.
  if (!d.settings.empty()) {
    auto storing = prefs.update(d.settings);
    co_await storing;
  }
  co_return result;
}

// Strict decoding: `Stateless` treats the bytes as the whole input, so a sequence cut off at the
// end is an error instead of being held for a next call.
QString decodeBackupBytes(const QByteArray &bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The type must be spelled out: `decode` returns a lazy object and the work happens on
  // conversion to `QString`. With `auto`, `hasError` would be asked before anything was decoded.
  QString out = decoder.decode(bytes);
  if (decoder.hasError()) throw BackupFormatError(QStringLiteral("not json"));
  return out;
}

// Year, month and day stand in that order with leading zeros, so names sort by day; two backups of
// one day get the same name.
QString backupFileName(const QDate &today) {
  return QStringLiteral("tovin-backup-") + today.toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral(".json");
}

}  // namespace solvane

/*
 * Converts between backup JSON and the content structure. Reading is driven by parser events: a
 * nesting level, a skip depth and a stack of partly built values decide where each event goes, so
 * the document is never held as a whole tree. Wrong kinds are merely noted while parsing and
 * thrown by finish(), which runs only after the text proved to be complete JSON. Writing builds an
 * ordered document, whose members come out in the order they are assigned.
 */
#include "domain/backup/backup_reader.h"

#include "domain/settings/setting_ranges.h"
#include "domain/settings/setting_table.h"
#include "domain/settings/settings_page.h"
#include "domain/sources/source_link.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>

namespace solvane {
namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &s) { return s.toStdString(); }
// Callers check is_string first, since get_ref throws for another kind.
QString text(const Json &j) { return QString::fromStdString(j.get_ref<const std::string &>()); }

// The carried row of a settings member, or none for a member the backup
// does not restore.
const SettingDef *carriedSetting(std::string_view key) {
  const SettingDef *def = findSetting(key);
  return def && def->carried() ? def : nullptr;
}

// The value to store for a settings member, or none to skip it: a value of
// the row's own kind only (a real number, null or an object never), numbers
// held to the row's range.
std::optional<PreferenceValue> settingValue(const SettingDef &def, const Json &v) {
  switch (def.kind) {
    case SettingKind::truth:
      if (v.is_boolean()) return v.get<bool>();
      return std::nullopt;
    case SettingKind::text:
      if (v.is_string()) return text(v);
      return std::nullopt;
    case SettingKind::integer:
    case SettingKind::time: {
      // A number written with a fraction is a float to the parser, so 5 is taken and 5.0 is
      // skipped.
      if (!v.is_number_integer()) return std::nullopt;
      qint64 n = 0;
      // The parser reports non-negative numbers as unsigned. One above the signed range, such as
      // 9223372036854775808, is held at 9223372036854775807 instead of turning negative, so
      // clampSetting then brings it to the upper end and not the lower.
      if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        n = u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                ? std::numeric_limits<qint64>::max()
                : static_cast<qint64>(u);
      } else {
        n = v.get<std::int64_t>();
      }
      return clampSetting(def, n);
    }
    case SettingKind::texts: {
      if (!v.is_array()) return std::nullopt;
      QStringList list;
      for (const Json &item : v) {
        // A single item that is not text rejects the whole list, not just that item.
        if (!item.is_string()) return std::nullopt;
        list.append(text(item));
      }
      // The row is recognised by its address, so def has to be the table's own object and not a
      // copy.
      if (&def == &setting::kEpgManualUrls) {
        // As the add dialog stores them: trimmed, accepted, each once.
        QStringList accepted;
        // An entry with blanks around it and the same entry without them give one result. If every
        // entry is refused, an empty list is still returned as a value to store.
        for (const QString &url : list) {
          const QString trimmed = url.trimmed();
          if (isGuideUrl(trimmed) && !accepted.contains(trimmed)) accepted.append(trimmed);
        }
        list = std::move(accepted);
      }
      return list;
    }
  }
  return std::nullopt;
}

// count gives the size of the error array, so a new section belongs before it.
enum class Section { none, format, sources, adultSources, favorites, library, epgMatches, settings, count };

// Members such as "version" and "createdAt" yield none as well and are passed over when reading.
Section sectionOf(std::string_view key) {
  if (key == "format") return Section::format;
  if (key == "sources") return Section::sources;
  if (key == "adultSources") return Section::adultSources;
  if (key == "favorites") return Section::favorites;
  if (key == "library") return Section::library;
  if (key == "epgMatches") return Section::epgMatches;
  if (key == "settings") return Section::settings;
  return Section::none;
}

const char *nameOf(Section s) {
  switch (s) {
    case Section::sources: return "sources";
    case Section::adultSources: return "adultSources";
    case Section::favorites: return "favorites";
    case Section::library: return "library";
    case Section::epgMatches: return "epgMatches";
    case Section::settings: return "settings";
    default: return "";
  }
}

// These three are JSON arrays; library, epgMatches and settings are objects. topOpen tests the
// kind of bracket against this.
bool isList(Section s) {
  return s == Section::sources || s == Section::adultSources || s == Section::favorites;
}

// The members of a list element that are read; others are passed over.
std::vector<std::string_view> keptMembers(Section s) {
  switch (s) {
    case Section::sources: return {"name", "url", "enabled", "refreshHours"};
    case Section::adultSources: return {"name", "url"};
    default: return {"key", "name"};
  }
}

// Reads the document event by event. Top level: one object. Inside it, a
// section's container (level 2); each list element, and each value of a
// carried setting, is built as a small JSON value of its own, checked and
// dropped; everything else is skipped without being kept.
class Reader final : public nlohmann::json_sax<Json> {
 public:
  // In each event method, returning true continues the parse and false aborts it, which readBackup
  // reports as "not json".
  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool v) override { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t &) override { return scalar(Json(v)); }
  bool string(string_t &v) override {
    // The same test as in scalar(), made early so that a skipped text is not wrapped in a JSON
    // value first. It uses up skipNext_, and scalar() then finds nothing left to skip.
    if (skip_ > 0 || std::exchange(skipNext_, false)) return true;
    return scalar(Json(std::move(v)));
  }
  bool binary(binary_t &) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t &k) override {
    if (skip_ > 0) return true;
    // While a value is being built, names go to memberKey_ and key_ stays untouched, because
    // captured() still needs it for the setting's name. Only the direct members of an element are
    // filtered by kept_: in {"name":"A","logo":{"w":1}} the name is stored, while "logo" sets
    // skipNext_ and its object is passed over.
    if (!stack_.empty()) {
      if (stack_.size() == 1 && std::find(kept_.begin(), kept_.end(), k) == kept_.end())
        skipNext_ = true;
      else
        memberKey_ = std::move(k);
      return true;
    }
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
    return false;
  }

  // Source addresses left out because the add dialog refuses them.
  int dropped = 0;

  // Moves the collected rows out, so it can be called once. The format marker is judged first and
  // then the sections in the fixed order below, so the error thrown need not be the one that comes
  // first in the text.
  BackupContent finish() {
    if (!formatOk_) throw BackupFormatError(QStringLiteral("format"));
    for (Section s : {Section::sources, Section::adultSources, Section::library, Section::epgMatches,
                      Section::favorites, Section::settings}) {
      if (const auto &e = errors_[static_cast<std::size_t>(s)])
        throw BackupFormatError(QStringLiteral("type: ") + QString::fromStdString(*e));
    }
    BackupContent out;
    out.rows = std::move(rows_);
    // Dereferencing is valid here: endSection noted an error for each empty value, and the loop
    // above has already thrown for it. The same holds for the matches.
    for (auto &[id, enabled] : library_) out.rows.library.emplace_back(id, *enabled);
    while (!matches_.empty()) {
      // Extracting the node allows the key to be moved too; plain iteration over a map gives only
      // const keys.
      auto node = matches_.extract(matches_.begin());
      out.rows.epgMatches.emplace_back(std::move(node.key()), std::move(*node.mapped()));
    }
    // In the table's order; other members are ignored.
    for (const SettingDef *def : kSettingTable) {
      const auto it = settings_.find(def->key);
      if (it != settings_.end() && it->second) out.settings.emplace_back(def->name(), it->second);
    }
    // The digest is useless without its salt and the salt without its
    // digest: a file carrying only one of them could lock the user out.
    const auto has = [&out](const SettingDef &def) {
      return std::any_of(out.settings.begin(), out.settings.end(),
                         [&def](const auto &kv) { return kv.first == QLatin1String(def.key); });
    };
    if (has(setting::kParentalPinHash) != has(setting::kParentalPinSalt)) {
      std::erase_if(out.settings, [](const auto &kv) {
        return kv.first == QLatin1String(setting::kParentalPinHash.key) ||
               kv.first == QLatin1String(setting::kParentalPinSalt.key);
      });
    }
    return out;
  }

 private:
  // Skipping is tested before anything else, then a value under construction, and only then the
  // document level. A scalar as the whole document is refused at level 0.
  bool scalar(Json &&v) {
    if (skip_ > 0 || std::exchange(skipNext_, false)) return true;
    if (!stack_.empty()) {
      put(std::move(v));
      return true;
    }
    switch (level_) {
      case 0: return false;  // not an object
      case 1: return topScalar(v);
      case 2: return sectionScalar(std::move(v));
      default: return true;
    }
  }

  bool open(bool object) {
    // Inside a skipped value only the depth is counted: skipping {"a":[1]} takes skip_ from 1 to 2
    // and back to 0, and the first event after it is read normally again.
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (std::exchange(skipNext_, false)) {
      skip_ = 1;
      return true;
    }
    if (!stack_.empty()) {
      // The stack holds pointers into captured_. They stay valid because a container gets no
      // further element or member while a child of it is open, so nothing moves the child's
      // storage.
      stack_.push_back(put(object ? Json::object() : Json::array()));
      return true;
    }
    switch (level_) {
      case 0:
        if (!object) return false;
        level_ = 1;
        return true;
      case 1: return topOpen(object);
      case 2: return sectionOpen(object);
      default: return true;
    }
  }

  // Undoes what open() did, testing in the same order: a skipped level first, then a value being
  // built, and last the document level.
  bool close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    if (!stack_.empty()) {
      stack_.pop_back();
      // An empty stack means that the outermost container of the value has just ended, so it can
      // be checked and stored.
      if (stack_.empty()) captured();
      return true;
    }
    if (level_ == 2) {
      endSection();
      level_ = 1;
    } else if (level_ == 1) {
      level_ = 3;
    }
    return true;
  }

  // --- Top-level members ---

  bool topScalar(const Json &v) {
    const Section s = sectionOf(key_);
    if (s == Section::format) {
      // A repeated "format" member counts by its last value, like the sections.
      formatOk_ = v.is_string() && v.get_ref<const std::string &>() == kBackupFormat;
    } else if (s != Section::none) {
      // Starting the section first discards the rows and the error of an earlier occurrence, so
      // that the error noted next is the one that remains.
      startSection(s);
      wrongType(s, nameOf(s));
    }
    return true;
  }

  bool topOpen(bool object) {
    const Section s = sectionOf(key_);
    if (s == Section::format) formatOk_ = false;
    if (s != Section::none && s != Section::format) {
      startSection(s);
      // The two differ exactly when the bracket suits the section. "favorites": [ gives false
      // against true and is entered; "favorites": { gives true against true and is noted as a
      // wrong kind.
      if (object != isList(s)) {
        section_ = s;
        level_ = 2;
        return true;
      }
      wrongType(s, nameOf(s));
    }
    // The bracket just opened counts as depth 1. Its end brings skip_ back to 0 while level_ stays
    // at 1, ready for the next member.
    skip_ = 1;
    return true;
  }

  // A later occurrence of a member replaces the earlier one.
  void startSection(Section s) {
    errors_[static_cast<std::size_t>(s)].reset();
    index_ = 0;
    switch (s) {
      case Section::sources: rows_.sources.clear(); break;
      case Section::adultSources: rows_.adultSources.clear(); break;
      case Section::favorites: rows_.favorites.clear(); break;
      case Section::library: library_.clear(); break;
      case Section::epgMatches: matches_.clear(); break;
      case Section::settings: settings_.clear(); break;
      default: break;
    }
  }

  void endSection() {
    // A value of the wrong kind in a map, by its final value.
    if (section_ == Section::library) {
      // Judged only at the end because a repeated key may replace a bad value: {"a":1,"a":true}
      // passes. Of several bad values, the first in key order is the one reported.
      for (const auto &[id, v] : library_)
        if (!v) wrongType(section_, "library." + id);
    } else if (section_ == Section::epgMatches) {
      for (const auto &[key, v] : matches_)
        if (!v) wrongType(section_, "epgMatches." + key);
    }
    section_ = Section::none;
  }

  // --- Inside a section ---

  bool sectionScalar(Json &&v) {
    if (isList(section_)) {
      // The index advances for a wrong element as well, so a number after one proper source is
      // reported as "sources[1]".
      wrongType(section_, element(index_++));
    } else if (section_ == Section::library) {
      library_[key_] = v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
    } else if (section_ == Section::epgMatches) {
      matches_[key_] =
          v.is_string() ? std::optional<std::string>(std::move(v.get_ref<std::string &>())) : std::nullopt;
    } else if (section_ == Section::settings) {
      // A value of the wrong kind is stored as none and so also displaces an earlier good value of
      // the same key.
      if (const SettingDef *def = carriedSetting(key_)) settings_[key_] = settingValue(*def, v);
    }
    return true;
  }

  bool sectionOpen(bool object) {
    if (isList(section_)) {
      // index_ already points to the next element, so the element's own index is kept apart in
      // elementIndex_ for the messages written once it is complete.
      const std::size_t i = index_++;
      if (!object) {
        wrongType(section_, element(i));
      } else if (!failed(section_)) {
        capture(Json::object(), keptMembers(section_));
        elementIndex_ = i;
        return true;
      }
    } else if (section_ == Section::library) {
      library_[key_] = std::nullopt;
    } else if (section_ == Section::epgMatches) {
      matches_[key_] = std::nullopt;
    } else if (section_ == Section::settings && carriedSetting(key_)) {
      // An array is built for any carried setting, whatever its kind; settingValue later refuses
      // it unless the row expects texts. An object fits no kind and is skipped at once.
      if (!object) {
        capture(Json::array(), {});
        return true;
      }
      settings_[key_] = std::nullopt;
    }
    skip_ = 1;
    return true;
  }

  // --- Small values built whole ---

  void capture(Json root, std::vector<std::string_view> kept) {
    captured_ = std::move(root);
    kept_ = std::move(kept);
    // The bottom of the stack points at the reader's own member, so the reader must stay in place
    // while a value is being built.
    stack_.push_back(&captured_);
  }

  // Adds a value to the innermost open container and returns where it now lives, so that open()
  // can push that place. A repeated member name overwrites the earlier value.
  Json *put(Json &&v) {
    Json &top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    Json &slot = top[memberKey_];
    slot = std::move(v);
    return &slot;
  }

  // A list element or a setting's list is complete.
  void captured() {
    if (section_ == Section::settings) {
      // carriedSetting cannot yield null here: sectionOpen checked the same key_, which has not
      // changed since.
      settings_[key_] = settingValue(*carriedSetting(key_), captured_);
    } else if (section_ == Section::favorites) {
      favorite(captured_);
    } else {
      source(captured_);
    }
    captured_ = Json();
  }

  void favorite(Json &e) {
    const std::string where = element(elementIndex_);
    const auto key = e.find("key");
    // The key is required, while the name may be missing and then becomes an empty text.
    if (key == e.end() || !key->is_string()) return wrongType(section_, where + ".key");
    const auto name = e.find("name");
    if (name != e.end() && !name->is_string()) return wrongType(section_, where + ".name");
    rows_.favorites.emplace_back(std::move(key->get_ref<std::string &>()),
                                 name == e.end() ? std::string() : std::move(name->get_ref<std::string &>()));
  }

  void source(Json &e) {
    const std::string where = element(elementIndex_);
    // Both members are optional here, but if present they have to be text. A wrong kind fails the
    // whole section, unlike a refused address, which costs just the one element.
    for (const char *m : {"name", "url"}) {
      const auto it = e.find(m);
      if (it != e.end() && !it->is_string()) return wrongType(section_, where + "." + m);
    }
    BackupRows::NewSource item;
    if (section_ == Section::sources) {
      const auto enabled = e.find("enabled");
      if (enabled != e.end() && !enabled->is_boolean()) return wrongType(section_, where + ".enabled");
      const auto hours = e.find("refreshHours");
      if (hours != e.end() && !hours->is_number()) return wrongType(section_, where + ".refreshHours");
      if (enabled != e.end()) item.enabled = enabled->get<bool>();
      if (hours != e.end()) {
        // Clamped as a double before the conversion, since converting a number such as 1e300
        // straight to an integer would be undefined. A fraction is then cut off, so 12.7 becomes
        // 12 if the range allows it.
        const double h = std::clamp(hours->get<double>(), static_cast<double>(kMinRefreshHours),
                                    static_cast<double>(kMaxRefreshHours));
        item.refreshHours = static_cast<std::int64_t>(h);
      }
    }
    const auto url = e.find("url");
    // An element without an address is passed over and does not add to dropped.
    if (url == e.end()) return;
    // The add dialog's check; a refused address is left out.
    const QString address = text(*url).trimmed();
    if (!isSourceLink(address)) {
      ++dropped;
      return;
    }
    item.url = utf8(address);
    const auto name = e.find("name");
    // A missing name falls back to the address; an empty one is kept as it stands.
    item.name = name == e.end() ? item.url : std::move(name->get_ref<std::string &>());
    (section_ == Section::sources ? rows_.sources : rows_.adultSources).push_back(std::move(item));
  }

  // --- Errors ---

  [[nodiscard]] std::string element(std::size_t i) const {
    return std::string(nameOf(section_)) + "[" + std::to_string(i) + "]";
  }
  [[nodiscard]] bool failed(Section s) const { return errors_[static_cast<std::size_t>(s)].has_value(); }
  void wrongType(Section s, std::string where) {
    auto &e = errors_[static_cast<std::size_t>(s)];
    // Only the first error of a section is kept, so the message names the earliest one noted.
    if (!e) e = std::move(where);
  }

  int level_ = 0;  // 0 before the document, 1 in its object, 2 in a section, 3 after it
  int skip_ = 0;   // depth inside a skipped value
  // Set by key() for a member that is not kept and used up by the next value, whether scalar or
  // container.
  bool skipNext_ = false;
  std::string key_;  // member name at level 1 or 2
  Section section_ = Section::none;
  // Index of the next element in the current list; startSection resets it.
  std::size_t index_ = 0;
  std::size_t elementIndex_ = 0;
  // Stays false without a "format" member, so its absence is treated like a wrong marker.
  bool formatOk_ = false;
  std::array<std::optional<std::string>, static_cast<std::size_t>(Section::count)> errors_;

  Json captured_;
  // The open containers of the value being built, outermost first. Empty means that events belong
  // to the document level.
  std::vector<Json *> stack_;
  std::vector<std::string_view> kept_;
  std::string memberKey_;

  // The three lists are written here directly; library and matches wait in the maps below until
  // finish() has checked for errors.
  BackupRows rows_;
  // None: a value of the wrong kind.
  std::map<std::string, std::optional<bool>> library_;
  std::map<std::string, std::optional<std::string>> matches_;
  // std::less<> allows the lookup by the table's key without building a std::string for it.
  std::map<std::string, std::optional<PreferenceValue>, std::less<>> settings_;
};

Json toJson(const PreferenceValue &v) {
  return std::visit(
      [](const auto &x) -> Json {
        using T = std::decay_t<decltype(x)>;
        // The kinds are told apart at compile time; what remains for the last branch is the list
        // of texts.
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

}  // namespace

BackupContent readBackup(std::string_view bytes, int *droppedSources) {
  // The parser takes a NUL byte for the end of the text; JSON has none.
  if (bytes.find('\0') != std::string_view::npos) throw BackupFormatError(QStringLiteral("not json"));
  Reader reader;
  // The parse also fails when anything but white space follows the document's closing brace.
  if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader))
    throw BackupFormatError(QStringLiteral("not json"));
  // Handed out before finish(), so the caller has the count even when finish() throws.
  if (droppedSources) *droppedSources = reader.dropped;
  return reader.finish();
}

std::string writeBackup(const BackupContent &content, const QDateTime &createdAt) {
  Json doc = Json::object();
  doc["format"] = kBackupFormat;
  doc["version"] = kBackupVersion;
  // Written as the clock reading alone, with milliseconds and no zone offset.
  doc["createdAt"] = utf8(createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  Json plain = Json::array();
  for (const BackupRows::NewSource &s : content.rows.sources) {
    plain.push_back(
        Json{{"name", s.name}, {"url", s.url}, {"enabled", s.enabled}, {"refreshHours", s.refreshHours}});
  }
  doc["sources"] = std::move(plain);
  Json library = Json::object();
  for (const auto &[id, enabled] : content.rows.library) library[id] = enabled;
  doc["library"] = std::move(library);
  Json adult = Json::array();
  for (const BackupRows::NewSource &s : content.rows.adultSources)
    adult.push_back(Json{{"name", s.name}, {"url", s.url}});
  doc["adultSources"] = std::move(adult);
  Json favs = Json::array();
  for (const auto &[key, name] : content.rows.favorites) favs.push_back(Json{{"key", key}, {"name", name}});
  doc["favorites"] = std::move(favs);
  Json epg = Json::object();
  for (const auto &[key, id] : content.rows.epgMatches) epg[key] = id;
  doc["epgMatches"] = std::move(epg);
  Json settings = Json::object();
  for (const auto &[key, value] : content.settings) {
    // A setting without a value is left out instead of being written as null, which settingValue
    // would not accept on reading.
    if (value) settings[utf8(key)] = toJson(*value);
  }
  doc["settings"] = std::move(settings);
  // Malformed UTF-8 in a name is written as the replacement character; the default handler would
  // throw and the backup would fail. Other non-ASCII text is kept as it is, not escaped.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace solvane

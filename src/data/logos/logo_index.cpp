/*
 * Builds the logo look-up from two JSON lists and converts it to and from its cache form. build
 * streams the logos list first, to pick one address per channel id, then the channels list, whose
 * names are tied to the addresses found before; the two passes cannot be swapped. toJson writes
 * the cache shape, while fromJson (from a document tree) and fromJsonBytes (streamed through
 * CacheReader) read it, so all of them must change together. Both stream readers know their place
 * by nesting depth and stop the parser by returning false from a callback.
 */
#include "data/logos/logo_index.h"

#include "core/name_keys.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace solvane {
namespace {

using Json = nlohmann::json;

// get_ref throws a json exception when the value is not a string, which is how fromJson rejects
// wrong values.
QString qstr(const Json &j) {
  const auto &s = j.get_ref<const std::string &>();
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string utf8(const QString &s) { return s.toStdString(); }

// The pointer leads into obj and holds only while obj lives unchanged. Null means the key is
// missing, which is not the same as a JSON null value.
const Json *member(const Json &obj, const char *key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// One value of a list object, as far as the build looks at it.
struct Field {
  // absent means the item has no such key, null that the key is there with the value null. Read
  // kind first: the other members count only for the kind they belong to. container marks a nested
  // object or array, whose contents are not kept here.
  enum class Kind { absent, null, boolean, number, text, container };
  Kind kind = Kind::absent;
  bool flag = false;
  double number = 0;
  std::string text;
};

// Streams a JSON array of objects and hands each object's top-level values
// of interest (and the elements of one array-valued key, as text) to a
// callback. A document tree of the public lists would take about ten times
// their size in memory.
class ListReader : public nlohmann::json_sax<Json> {
 public:
  using Fields = std::vector<Field>;
  using OnItem = std::function<void(const Fields &, const std::vector<std::string> &)>;

  // fields_ is sized from the member keys_, as the parameter has been moved from by then; this
  // relies on keys_ being declared before fields_. A key's position in keys is also its position
  // in the Fields given to onItem.
  ListReader(std::vector<std::string> keys, std::string arrayKey, OnItem onItem)
      : keys_(std::move(keys)),
        arrayKey_(std::move(arrayKey)),
        onItem_(std::move(onItem)),
        fields_(keys_.size()) {}

  bool null() override { return scalar(Field::Kind::null, false, 0, "null"); }
  bool boolean(bool value) override {
    return scalar(Field::Kind::boolean, value, 0, value ? "true" : "false");
  }
  bool number_integer(number_integer_t value) override {
    return scalar(Field::Kind::number, false, static_cast<double>(value), std::to_string(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar(Field::Kind::number, false, static_cast<double>(value), std::to_string(value));
  }
  bool number_float(number_float_t value, const string_t &raw) override {
    return scalar(Field::Kind::number, false, value, raw);
  }
  bool binary(binary_t & /*unused*/) override { return scalar(Field::Kind::container, false, 0, {}); }
  bool string(string_t &value) override {
    // Depth 3 under the array key is a direct element of that array; text nested deeper is
    // dropped.
    if (depth_ == 3 && inArrayKey_) {
      array_.push_back(std::move(value));
      return true;
    }
    if (depth_ == 2 && current_ >= 0) {
      Field &f = fields_[static_cast<std::size_t>(current_)];
      f.kind = Field::Kind::text;
      f.text = std::move(value);
    }
    return true;
  }

  bool start_object(std::size_t /*unused*/) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*unused*/) override {
    // The outermost array is the list itself and not an item, so it does not go through open.
    if (depth_ == 0) {
      sawArray_ = true;
      depth_ = 1;
      return true;
    }
    if (depth_ == 2 && arrayKeyNext_) {
      inArrayKey_ = true;
      array_.clear();
    }
    return open(false);
  }
  bool end_array() override {
    if (depth_ == 1) {
      depth_ = 0;
      return true;
    }
    return close();
  }

  bool key(string_t &value) override {
    // Keys of nested objects are ignored, so an "id" deeper inside an item cannot pass for the
    // item's own.
    if (depth_ != 2) return true;
    // Stays -1 for a key of no interest, which makes the value callbacks ignore what follows.
    current_ = -1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == value) current_ = static_cast<int>(i);
    }
    arrayKeyNext_ = value == arrayKey_;
    // When the array key is repeated, the last value counts: if that one is no array, close
    // empties the list gathered before.
    if (arrayKeyNext_) hasArray_ = false;
    return true;
  }

  bool parse_error(std::size_t /*unused*/, const std::string & /*unused*/,
                   const nlohmann::detail::exception & /*unused*/) override {
    // Makes sax_parse return false, which readList turns into an exception.
    return false;
  }

  [[nodiscard]] bool sawArray() const { return sawArray_; }

 private:
  // Common end of the values other than strings. The text form serves only elements of the array
  // key, where the number 24 is kept as "24"; for a field the value goes into flag or number and
  // its text is emptied.
  bool scalar(Field::Kind kind, bool flag, double number, std::string text) {
    if (depth_ == 3 && inArrayKey_) {
      array_.push_back(std::move(text));
    } else if (depth_ == 2 && current_ >= 0) {
      Field &f = fields_[static_cast<std::size_t>(current_)];
      f.kind = kind;
      f.flag = flag;
      f.number = number;
      f.text.clear();
    }
    return depth_ > 0;  // a scalar at the top is not a list
  }

  // Enters an object or array. At depth 1 a new item begins, so everything left from the item
  // before is reset; otherwise a missing key would show the previous item's value. At depth 2 the
  // value of a key turns out to be a container. Deeper levels are only counted.
  bool open(bool isObject) {
    if (depth_ == 0) return false;  // the top must be an array
    if (depth_ == 1) {
      for (Field &f : fields_) f = Field();
      itemIsObject_ = isObject;
      current_ = -1;
      arrayKeyNext_ = false;
      hasArray_ = false;
      array_.clear();
    } else if (depth_ == 2) {
      if (current_ >= 0) fields_[static_cast<std::size_t>(current_)].kind = Field::Kind::container;
      if (inArrayKey_) hasArray_ = true;
    }
    ++depth_;
    return true;
  }

  // Counterpart of open: back at depth 2 the array key's value is over, back at depth 1 the item
  // is. Items that are not objects are passed over without a call. onItem gets references to
  // buffers that the next item reuses, so it must copy what it wants to keep.
  bool close() {
    --depth_;
    if (depth_ == 2 && inArrayKey_) inArrayKey_ = false;
    if (depth_ == 1) {
      if (!hasArray_) array_.clear();
      if (itemIsObject_) onItem_(fields_, array_);
    }
    return true;
  }

  std::vector<std::string> keys_;
  std::string arrayKey_;
  OnItem onItem_;
  Fields fields_;
  std::vector<std::string> array_;
  int depth_ = 0;  // 1 in the list, 2 in an item, 3 in a value of an item
  int current_ = -1;
  bool arrayKeyNext_ = false;
  bool inArrayKey_ = false;
  bool hasArray_ = false;
  bool itemIsObject_ = false;
  bool sawArray_ = false;
};

// Both tests are needed: sax_parse fails on malformed text or when a callback returns false, while
// sawArray catches a document that is a lone string, which the string callback lets through.
void readList(const QByteArray &text, ListReader &reader) {
  if (!Json::sax_parse(text.constBegin(), text.constEnd(), &reader) || !reader.sawArray())
    throw std::invalid_argument("not a JSON list of objects");
}

QString fromUtf8(const std::string &s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

LogoIndex LogoIndex::build(const QByteArray &logosText, const QByteArray &channelsText) {
  LogoIndex index;
  QHash<QString, int> bestScore;
  // The values index into Fields, so their order must match the key list given to the reader
  // below.
  enum LogoKey { kChannel, kUrl, kFeed, kInUse, kFormat, kWidth };
  ListReader logos(
      {"channel", "url", "feed", "in_use", "format", "width"}, {},
      [&](const ListReader::Fields &f, const std::vector<std::string> & /*unused*/) {
        if (f[kChannel].kind != Field::Kind::text || f[kUrl].kind != Field::Kind::text) return;
        // Each weight exceeds all lower ones together (4000 against 2000 + 1000 + 999), so the
        // criteria rank strictly: no feed, in use, PNG, width. A PNG in use without a feed and 512
        // wide scores 4000 + 2000 + 1000 + 512 = 7512; a logo tied to a feed reaches 3999 at most.
        int score = 0;
        if (f[kFeed].kind == Field::Kind::absent || f[kFeed].kind == Field::Kind::null) score += 4000;
        if (f[kInUse].kind == Field::Kind::boolean && f[kInUse].flag) score += 2000;
        if (f[kFormat].kind == Field::Kind::text && fromUtf8(f[kFormat].text).toUpper() == u"PNG")
          score += 1000;
        if (f[kWidth].kind == Field::Kind::number) {
          const double w = f[kWidth].number;
          // Capped at 999 so that width cannot outweigh the PNG bonus. The bounds are tested on
          // the double, since casting one too large for an int is undefined.
          score += w <= 0 ? 0 : w >= 999 ? 999 : static_cast<int>(w);
        }
        const QString c = fromUtf8(f[kChannel].text).toLower();
        // Only a higher score replaces the held logo, so among equals the one listed first stays.
        const auto held = bestScore.find(c);
        if (held == bestScore.end()) {
          bestScore.insert(c, score);
          index.id.insert(c, fromUtf8(f[kUrl].text));
        } else if (score > *held) {
          *held = score;
          index.id.insert(c, fromUtf8(f[kUrl].text));
        }
      });
  readList(logosText, logos);

  // Keys claimed by channels with different logos. They are remembered and not just removed from
  // the index, or a third channel with the same key would put its own logo in.
  QSet<QString> ambiguous;
  QStringList names;
  enum ChannelKey { kId, kName };
  ListReader channels({"id", "name"}, "alt_names",
                      [&](const ListReader::Fields &f, const std::vector<std::string> &alt) {
                        if (f[kId].kind != Field::Kind::text) return;
                        const QString i = fromUtf8(f[kId].text).toLower();
                        names.clear();
                        if (f[kName].kind == Field::Kind::text) names.append(fromUtf8(f[kName].text));
                        for (const std::string &a : alt) names.append(fromUtf8(a));
                        // Stored before the logo is looked up, so a channel without a logo still
                        // gets its alias entry.
                        if (!alt.empty()) index.alias.insert(i, names);

                        // The iterator stays valid through the loop because this pass reads
                        // index.id but does not change it.
                        const auto logo = index.id.constFind(i);
                        if (logo == index.id.constEnd()) return;
                        for (const QString &n : std::as_const(names)) {
                          const QString k = normalizeChannelName(n);
                          if (k.size() < 3 || ambiguous.contains(k)) continue;
                          // Say two channels share a key: the first stores logo A, the second
                          // brings logo B, so the entry is removed and the key barred. Names that
                          // lead to the same logo, such as two spellings within one channel, do
                          // not conflict.
                          const auto have = index.name.find(k);
                          if (have == index.name.end()) {
                            index.name.insert(k, *logo);
                          } else if (*have != *logo) {
                            index.name.erase(have);
                            ambiguous.insert(k);
                          }
                        }
                      });
  readList(channelsText, channels);
  return index;
}

// A json object keeps its keys sorted, so equal indexes give equal text whatever the order inside
// the hashes.
Json LogoIndex::toJson() const {
  Json ids = Json::object();
  for (auto it = id.cbegin(); it != id.cend(); ++it) ids[utf8(it.key())] = utf8(it.value());
  Json byName = Json::object();
  for (auto it = name.cbegin(); it != name.cend(); ++it) byName[utf8(it.key())] = utf8(it.value());
  Json aliases = Json::object();
  for (auto it = alias.cbegin(); it != alias.cend(); ++it) {
    Json list = Json::array();
    for (const QString &n : it.value()) list.push_back(utf8(n));
    aliases[utf8(it.key())] = std::move(list);
  }
  // Each inner pair starts with a string, so the braces make an object and not an array.
  return Json{{"id", std::move(ids)}, {"name", std::move(byName)}, {"alias", std::move(aliases)}};
}

QByteArray LogoIndex::toJsonBytes() const {
  const std::string text = toJson().dump();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// id and name are required, alias may be missing, and other top-level keys are ignored.
LogoIndex LogoIndex::fromJson(const Json &map) {
  if (!map.is_object()) throw std::invalid_argument("index must be an object");
  const Json *ids = member(map, "id");
  const Json *byName = member(map, "name");
  if (ids == nullptr || byName == nullptr || !ids->is_object() || !byName->is_object())
    throw std::invalid_argument("id and name must be objects");
  LogoIndex index;
  index.id.reserve(static_cast<qsizetype>(ids->size()));
  for (const auto &[k, v] : ids->items()) index.id.insert(QString::fromStdString(k), qstr(v));
  index.name.reserve(static_cast<qsizetype>(byName->size()));
  for (const auto &[k, v] : byName->items()) index.name.insert(QString::fromStdString(k), qstr(v));
  if (const Json *aliases = member(map, "alias"); aliases != nullptr) {
    if (!aliases->is_object()) throw std::invalid_argument("alias must be an object");
    for (const auto &[k, v] : aliases->items()) {
      if (!v.is_array()) throw std::invalid_argument("alias values must be arrays");
      QStringList list;
      list.reserve(static_cast<qsizetype>(v.size()));
      for (const Json &n : v) list.append(qstr(n));
      index.alias.insert(QString::fromStdString(k), std::move(list));
    }
  }
  return index;
}

namespace {

// Streams the cache form straight into the maps; the file is read at every
// start, and a document tree of it costs several times more.
class CacheReader : public nlohmann::json_sax<Json> {
 public:
  // Fills the caller's index while parsing, so after a failed parse it may be half filled and must
  // be dropped, as fromJsonBytes does by throwing.
  explicit CacheReader(LogoIndex &index) : index_(index) {}

  // Tells an index from valid JSON that lacks a section, such as {}. A section counts once its
  // object has closed; alias is not required.
  [[nodiscard]] bool complete() const { return sawId_ && sawName_; }

  bool null() override { return scalar(); }
  bool boolean(bool /*unused*/) override { return scalar(); }
  bool number_integer(number_integer_t /*unused*/) override { return scalar(); }
  bool number_unsigned(number_unsigned_t /*unused*/) override { return scalar(); }
  bool number_float(number_float_t /*unused*/, const string_t & /*unused*/) override { return scalar(); }
  bool binary(binary_t & /*unused*/) override { return scalar(); }

  bool string(string_t &value) override {
    if (skipDepth_ > 0) return true;
    const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    if (depth_ == 2 && section_ == Section::id) {
      index_.id.insert(key_, text);
      return true;
    }
    if (depth_ == 2 && section_ == Section::name) {
      index_.name.insert(key_, text);
      return true;
    }
    if (depth_ == 3 && section_ == Section::alias) {
      list_.append(text);
      return true;
    }
    // Text in another place is judged like any scalar: accepted as the value of an unknown key,
    // otherwise it stops the parse, for instance directly under alias, where a list is expected.
    return scalar();
  }

  bool start_object(std::size_t /*unused*/) override {
    // Inside an unknown value only the nesting is counted, so it is passed over at any depth while
    // depth_ and section_ stay put.
    if (skipDepth_ > 0) return ++skipDepth_, true;
    if (depth_ == 0) return depth_ = 1, true;
    if (depth_ == 1 && section_ != Section::other) {
      ++depth_;
      return true;
    }
    if (depth_ == 1) return skipDepth_ = 1, true;
    // Sections hold texts or lists, so an object nested inside one ends the parse.
    return false;
  }

  bool end_object() override {
    if (skipDepth_ > 0) return --skipDepth_, true;
    if (depth_ == 2) {
      if (section_ == Section::id) sawId_ = true;
      if (section_ == Section::name) sawName_ = true;
    }
    --depth_;
    return true;
  }

  bool start_array(std::size_t /*unused*/) override {
    if (skipDepth_ > 0) return ++skipDepth_, true;
    if (depth_ == 1 && section_ == Section::other) return skipDepth_ = 1, true;
    // For {"alias": {"a": ["x", "y"]}} the inner object brings depth_ to 2, key_ becomes "a", the
    // list moves to depth 3 here, string collects "x" and "y", and end_array stores them.
    if (depth_ == 2 && section_ == Section::alias) {
      depth_ = 3;
      list_.clear();
      return true;
    }
    return false;
  }

  bool end_array() override {
    if (skipDepth_ > 0) return --skipDepth_, true;
    // With no skipping under way only an alias list can end here, because start_array refuses
    // every other array.
    index_.alias.insert(key_, list_);
    depth_ = 2;
    return true;
  }

  bool key(string_t &value) override {
    if (skipDepth_ > 0) return true;
    if (depth_ == 1) {
      // Decides how everything up to the next top-level key is read.
      section_ = value == "id"      ? Section::id
                 : value == "name"  ? Section::name
                 : value == "alias" ? Section::alias
                                    : Section::other;
      return true;
    }
    key_ = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    return true;
  }

  bool parse_error(std::size_t /*unused*/, const std::string & /*unused*/,
                   const nlohmann::detail::exception & /*unused*/) override {
    return false;
  }

 private:
  enum class Section { id, name, alias, other };

  // A scalar is only welcome as the value of an unknown top-level key.
  bool scalar() const { return skipDepth_ > 0 || (depth_ == 1 && section_ == Section::other); }

  LogoIndex &index_;
  int depth_ = 0;      // 1 inside the top object, 2 inside a section, 3 inside an alias list
  int skipDepth_ = 0;  // nesting inside an unknown top-level value
  Section section_ = Section::other;
  QString key_;
  QStringList list_;
  bool sawId_ = false;
  bool sawName_ = false;
};

}  // namespace

LogoIndex LogoIndex::fromJsonBytes(const QByteArray &text) {
  LogoIndex index;
  CacheReader reader(index);
  if (!Json::sax_parse(text.constBegin(), text.constEnd(), &reader) || !reader.complete())
    throw std::invalid_argument("not a logo index");
  return index;
}

}  // namespace solvane

#include "data/logos/logo_index.h"

#include "core/name_keys.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace solvane {
namespace {

using Json = nlohmann::json;

QString qstr(const Json &j) {
  const auto &s = j.get_ref<const std::string &>();
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string utf8(const QString &s) { return s.toStdString(); }

const Json *member(const Json &obj, const char *key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

int logoScore(const Json &logo) {
  int score = 0;
  const Json *feed = member(logo, "feed");
  if (feed == nullptr || feed->is_null()) score += 4000;
  const Json *inUse = member(logo, "in_use");
  if (inUse != nullptr && inUse->is_boolean() && inUse->get<bool>()) score += 2000;
  const Json *format = member(logo, "format");
  if (format != nullptr && format->is_string() && qstr(*format).toUpper() == QLatin1String("PNG")) score += 1000;
  const Json *width = member(logo, "width");
  if (width != nullptr && width->is_number()) {
    const double w = width->get<double>();
    score += w <= 0 ? 0 : w >= 999 ? 999 : static_cast<int>(w);
  }
  return score;
}

// Alternative names may hold non-text values; they count by their JSON text.
QString asText(const Json &j) {
  if (j.is_string()) return qstr(j);
  return QString::fromStdString(j.dump());
}

}  // namespace

LogoIndex LogoIndex::build(const QByteArray &logosText, const QByteArray &channelsText) {
  const Json logos = Json::parse(logosText.constBegin(), logosText.constEnd());
  const Json channels = Json::parse(channelsText.constBegin(), channelsText.constEnd());
  if (!logos.is_array() || !channels.is_array()) throw std::invalid_argument("lists must be arrays");

  LogoIndex index;
  QHash<QString, int> bestScore;
  for (const Json &logo : logos) {
    if (!logo.is_object()) continue;
    const Json *channel = member(logo, "channel");
    const Json *url = member(logo, "url");
    if (channel == nullptr || url == nullptr || !channel->is_string() || !url->is_string()) continue;
    const int score = logoScore(logo);
    const QString c = qstr(*channel).toLower();
    auto held = bestScore.find(c);
    if (held == bestScore.end()) {
      bestScore.insert(c, score);
      index.id.insert(c, qstr(*url));
    } else if (score > *held) {
      *held = score;
      index.id.insert(c, qstr(*url));
    }
  }

  QSet<QString> ambiguous;
  QStringList names;
  for (const Json &ch : channels) {
    if (!ch.is_object()) continue;
    const Json *idJson = member(ch, "id");
    if (idJson == nullptr || !idJson->is_string()) continue;
    const QString i = qstr(*idJson).toLower();
    names.clear();
    if (const Json *n = member(ch, "name"); n != nullptr && n->is_string()) names.append(qstr(*n));
    const qsizetype altStart = names.size();
    if (const Json *alt = member(ch, "alt_names"); alt != nullptr && alt->is_array())
      for (const Json &a : *alt) names.append(asText(a));
    if (names.size() > altStart) index.alias.insert(i, names);

    const auto logo = index.id.constFind(i);
    if (logo == index.id.constEnd()) continue;
    for (const QString &n : std::as_const(names)) {
      const QString k = normalizeChannelName(n);
      if (k.size() < 3 || ambiguous.contains(k)) continue;
      const auto have = index.name.find(k);
      if (have == index.name.end()) {
        index.name.insert(k, *logo);
      } else if (*have != *logo) {
        index.name.erase(have);
        ambiguous.insert(k);
      }
    }
  }
  return index;
}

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
  return Json{{"id", std::move(ids)}, {"name", std::move(byName)}, {"alias", std::move(aliases)}};
}

QByteArray LogoIndex::toJsonBytes() const {
  const std::string text = toJson().dump();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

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
  explicit CacheReader(LogoIndex &index) : index_(index) {}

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
    return scalar();
  }

  bool start_object(std::size_t /*unused*/) override {
    if (skipDepth_ > 0) return ++skipDepth_, true;
    if (depth_ == 0) return depth_ = 1, true;
    if (depth_ == 1 && section_ != Section::other) {
      ++depth_;
      return true;
    }
    if (depth_ == 1) return skipDepth_ = 1, true;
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
    if (depth_ == 2 && section_ == Section::alias) {
      depth_ = 3;
      list_.clear();
      return true;
    }
    return false;
  }

  bool end_array() override {
    if (skipDepth_ > 0) return --skipDepth_, true;
    index_.alias.insert(key_, list_);
    depth_ = 2;
    return true;
  }

  bool key(string_t &value) override {
    if (skipDepth_ > 0) return true;
    if (depth_ == 1) {
      section_ = value == "id" ? Section::id : value == "name" ? Section::name : value == "alias" ? Section::alias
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

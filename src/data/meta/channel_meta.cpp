/*
 * Loads a gzip-compressed JSON asset into lookup tables and resolves a playlist's language text to
 * a code. load reads the file on a worker and hands the bytes to parse, which inflates them in
 * memory, checks the shape and fills a fresh value. A failure there surfaces as an exception, so
 * no half-filled tables reach a caller. languageCode then works only on what parse stored and a
 * fixed table of two-letter codes.
 */
#include "data/meta/channel_meta.h"

#include <QFile>
#include <QtConcurrent>

#include <zlib.h>
#include <nlohmann/json.hpp>

namespace solvane {
namespace {

using Json = nlohmann::ordered_json;

QByteArray gunzip(const QByteArray &in) {
  z_stream zs{};
  // The 16 added to the window bits makes zlib accept only a gzip wrapper; other data fails at the
  // first inflate call.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw ChannelMetaException(QStringLiteral("zlib init"));
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
  zs.avail_in = static_cast<uInt>(in.size());
  QByteArray out;
  char chunk[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef *>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      // z_stream has no destructor, so both throws in this loop must release its state first.
      inflateEnd(&zs);
      throw ChannelMetaException(QStringLiteral("not gzip data"));
    }
    const auto produced = static_cast<qsizetype>(sizeof chunk - zs.avail_out);
    // Reached when the last input bytes were used without giving output, for example when the data
    // stops inside the gzip header.
    if (produced == 0 && zs.avail_in == 0 && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw ChannelMetaException(QStringLiteral("truncated gzip data"));
    }
    out.append(chunk, produced);
  }
  inflateEnd(&zs);
  return out;
}

// get_ref throws a Json exception when the value is not a string; parse turns that into a
// ChannelMetaException.
QString qstr(const Json &j) {
  const auto &s = j.get_ref<const std::string &>();
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The two-letter codes playlists use, mapped to the asset's three-letter codes.
const QHash<QString, QString> &twoLetterCodes() {
  static const QHash<QString, QString> table{
      {"he", "heb"}, {"iw", "heb"}, {"en", "eng"}, {"ar", "ara"}, {"ru", "rus"}, {"fr", "fra"},
      {"uk", "ukr"}, {"ro", "ron"}, {"es", "spa"}, {"de", "deu"}, {"it", "ita"}, {"tr", "tur"},
      {"pt", "por"}, {"fa", "fas"}, {"pl", "pol"}, {"nl", "nld"}, {"el", "ell"}, {"hi", "hin"},
      {"zh", "zho"}, {"ja", "jpn"}, {"ko", "kor"}, {"am", "amh"}, {"yi", "yid"}, {"hu", "hun"},
  };
  return table;
}

}  // namespace

QString ChannelMeta::assetPath() { return QStringLiteral(SOLVANE_ASSET_DIR "/data/channel_meta.json.gz"); }

QFuture<std::shared_ptr<const ChannelMeta>> ChannelMeta::load(const QString &path) {
  return QtConcurrent::run([path]() -> std::shared_ptr<const ChannelMeta> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ChannelMetaException(QStringLiteral("cannot read ") + path);
    return std::make_shared<const ChannelMeta>(parse(file.readAll()));
  });
}

ChannelMeta ChannelMeta::parse(const QByteArray &gzipBytes) {
  const QByteArray text = gunzip(gzipBytes);
  ChannelMeta meta;
  try {
    // ordered_json keeps the file's member order, which the code lists and the first-name rule
    // below depend on. at throws when a member is missing.
    const Json doc = Json::parse(text.constBegin(), text.constEnd());
    const Json &lang = doc.at("lang");
    const Json &names = doc.at("langNames");
    const Json &countries = doc.at("countries");
    if (!lang.is_object() || !names.is_object() || !countries.is_object())
      throw ChannelMetaException(QStringLiteral("unexpected shape"));
    for (const auto &[code, ids] : lang.items()) {
      if (!ids.is_array()) throw ChannelMetaException(QStringLiteral("unexpected shape"));
      const QString c = QString::fromStdString(code);
      // Inverts the asset's map: {"eng": ["a", "b"], "fra": ["a"]} becomes a -> [eng, fra] and b
      // -> [eng].
      for (const Json &id : ids) meta.channelLanguages[qstr(id)].append(c);
    }
    for (const auto &[code, name] : names.items()) {
      const QString c = QString::fromStdString(code);
      const QString n = qstr(name);
      meta.langNames.insert(c, n);
      const QString lower = n.toLower();
      // When two codes share a name, the first in the asset keeps it.
      if (!meta.codeByLowerName_.contains(lower)) meta.codeByLowerName_.insert(lower, c);
    }
    for (const auto &[code, pair] : countries.items()) {
      if (!pair.is_array() || pair.size() < 2) throw ChannelMetaException(QStringLiteral("unexpected shape"));
      meta.countries.insert(QString::fromStdString(code), CountryInfo{qstr(pair.at(0)), qstr(pair.at(1))});
    }
  } catch (const Json::exception &e) {
    throw ChannelMetaException(QString::fromUtf8(e.what()));
  }
  return meta;
}

// Tries a known code, then the two-letter table, then a language name. " EN " becomes "en" and
// gives eng through the table, unless langNames itself has the key "en".
std::optional<QString> ChannelMeta::languageCode(const QString &text) const {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty()) return std::nullopt;
  if (langNames.contains(t)) return t;
  if (const auto it = twoLetterCodes().constFind(t); it != twoLetterCodes().constEnd()) return *it;
  if (const auto it = codeByLowerName_.constFind(t); it != codeByLowerName_.constEnd()) return *it;
  return std::nullopt;
}

}  // namespace solvane

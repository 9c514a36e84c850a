/*
 * Turns a parsed manifest object into the one Windows update it offers, and builds the file name
 * for its installer. The version is settled first, then addresses and checksums are gathered from
 * the flat maps, and the "windows" object may replace its entries there before the result is
 * copied into an UpdateInfo. Having nothing to offer gives an empty optional, while a value of the
 * wrong type throws UpdateManifestError, so a caller has to handle both.
 */
#include "domain/update/update_manifest.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace solvane {
namespace {

using nlohmann::json;

const char kWindows[] = "windows";

QString textOf(const json &value, const char *where) {
  if (!value.is_string()) throw UpdateManifestError(std::string("not a text: ") + where);
  return QString::fromStdString(value.get<std::string>());
}

// A present object member; null counts as absent.
const json *member(const json &object, const char *key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

QMap<QString, QString> textMap(const json &object, const char *key) {
  QMap<QString, QString> out;
  const json *value = member(object, key);
  if (value == nullptr) return out;
  if (!value->is_object()) throw UpdateManifestError(std::string("not an object: ") + key);
  // A null inside the map is not skipped the way member() skips a null member: textOf() throws,
  // and the whole map is rejected.
  for (const auto &[name, text] : value->items()) out.insert(QString::fromStdString(name), textOf(text, key));
  return out;
}

// The integer part, clamped: JSON numbers may be far outside int.
int versionCodeOf(const json &value) {
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  // Unsigned comes first because is_number_integer() is also true for unsigned values, and one
  // above the int64 range would turn negative when read as signed.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<int>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v > kMax) return kMax;
    if (v < kMin) return kMin;
    return static_cast<int>(v);
  }
  const double d = std::trunc(value.get<double>());
  // 28.9 has become 28 by now and 3e9 gives kMax. NaN fails both comparisons and ends as kMin, so
  // it can never count as a newer build.
  if (!(d < static_cast<double>(kMax))) return d > 0 ? kMax : kMin;  // also catches NaN
  if (d < static_cast<double>(kMin)) return kMin;
  return static_cast<int>(d);
}

QString anyText(const json &value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

}  // namespace

QUrl updateManifestUrl() {
  // A variable set to empty text counts as unset.
  if (const QString env = qEnvironmentVariable("SOLVANE_UPDATE_MANIFEST_URL"); !env.isEmpty())
    return QUrl(env);
  return QUrl(QString::fromLatin1(kUpdateManifestUrl));
}

QString UpdateInfo::notesFor(const QString &languageCode) const {
  for (const QString &code : {languageCode, QStringLiteral("he"), QStringLiteral("en")}) {
    const auto it = notes.constFind(code);
    // An entry that is present but empty still wins; the search goes on only when the code is
    // missing.
    if (it != notes.cend()) return *it;
  }
  return {};
}

std::optional<UpdateInfo> parseUpdateManifest(const json &manifest) {
  if (!manifest.is_object()) throw UpdateManifestError("the manifest is not an object");
  const json *code = member(manifest, "versionCode");
  if (code == nullptr) return std::nullopt;
  if (!code->is_number()) throw UpdateManifestError("versionCode is not a number");
  const int versionCode = versionCodeOf(*code);
  // Leaves before the maps are read, so a manifest for build 27 or older gives none even if its
  // other members are malformed.
  if (versionCode <= kBuildCode) return std::nullopt;

  QMap<QString, QString> urls = textMap(manifest, "apks");
  QMap<QString, QString> sums = textMap(manifest, "sha256");
  if (const json *windows = member(manifest, kWindows)) {
    if (!windows->is_object()) throw UpdateManifestError("windows is not an object");
    // A checksum without an address of its own would pair with another file.
    if (const json *url = member(*windows, "url")) {
      urls.insert(QString::fromLatin1(kWindows), textOf(*url, "windows.url"));
      if (const json *sum = member(*windows, "sha256")) {
        sums.insert(QString::fromLatin1(kWindows), textOf(*sum, "windows.sha256"));
      }
    }
  }
  const auto url = urls.constFind(QString::fromLatin1(kWindows));
  if (url == urls.cend()) return std::nullopt;

  UpdateInfo info;
  info.versionCode = versionCode;
  const json *name = member(manifest, "versionName");
  // The name may be a JSON number: 1.5 becomes "1.5". Without a name the version code stands in.
  info.versionName = name != nullptr ? anyText(*name) : QString::number(versionCode);
  info.url = *url;
  // An update without a checksum is still returned, with sha256 left empty.
  if (const auto sum = sums.constFind(QString::fromLatin1(kWindows)); sum != sums.cend()) info.sha256 = *sum;
  info.notes = textMap(manifest, "notes");
  return info;
}

QString installerFileName(const QString &versionName, int versionCode) {
  QString clean;
  for (const QChar c : versionName) {
    // The limit counts kept characters, not those read. "1.2/../x y" is reduced to "1.2..xy",
    // which has no separator left.
    if (clean.size() == 64) break;
    const char16_t u = c.unicode();
    const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    if (ascii || u == '.' || u == '_' || u == '+' || u == '-') clean.append(c);
  }
  if (clean.isEmpty()) clean = QString::number(versionCode);
  return QStringLiteral("Solvane-") + clean + QStringLiteral("-Setup.exe");
}

}  // namespace solvane

#pragma once

// The update manifest: where it is published, how it is read, and the
// installer's file name.

#include <QMap>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>

namespace solvane {

// The build code of this program; a manifest must name a greater one.
inline constexpr int kBuildCode = 27;

// The maker's published manifest. The environment variable
// SOLVANE_UPDATE_MANIFEST_URL replaces it (tests point it at 127.0.0.1).
inline constexpr char kUpdateManifestUrl[] = "https://updates.solvane.app/latest.json";
[[nodiscard]] QUrl updateManifestUrl();

// One applicable update.
struct UpdateInfo {
  int versionCode = 0;
  QString versionName;
  // The installer's address.
  QString url;
  // Its expected SHA-256 as hex text, as the manifest gave it.
  std::optional<QString> sha256;
  // Release notes by language code.
  QMap<QString, QString> notes;

  // The notes for `languageCode`, else for "he", else for "en", else "".
  [[nodiscard]] QString notesFor(const QString &languageCode) const;

  bool operator==(const UpdateInfo &) const = default;
};

// A manifest whose values have unexpected types.
class UpdateManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Windows update a manifest object describes, or none when it names no
// newer build or no Windows installer. Throws UpdateManifestError when a
// value it needs has the wrong type (`versionCode` not a number, a non-text
// value inside `apks`, `sha256`, `windows` or `notes`, one of those not an
// object). A huge or fractional `versionCode` is truncated toward zero and
// clamped to the int range.
[[nodiscard]] std::optional<UpdateInfo> parseUpdateManifest(const nlohmann::json &manifest);

// "Solvane-<version>-Setup.exe" with the version name reduced to letters,
// digits, ".", "_", "+" and "-" (at most 64 of them; the version code when
// nothing is left), so a hostile name can never leave the folder it is put in.
[[nodiscard]] QString installerFileName(const QString &versionName, int versionCode);

}  // namespace solvane

#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace solvane {

// Outside hosts of the built-in playlists. The playlist index is served by
// the same host as the public channel database of the logo catalogue.
inline constexpr char16_t kPlaylistIndexHost[] = u"https://iptv-org.github.io";
inline constexpr char16_t kPlaylistIndexBase[] = u"https://iptv-org.github.io/iptv";
inline constexpr char16_t kFreeTvRawBase[] = u"https://raw.githubusercontent.com";

enum class CatalogSection { israel, categories, languages, world };

// "CatalogSection." followed by the value's name.
QString toString(CatalogSection section);

struct CatalogSource {
  QString id;
  QString url;
  CatalogSection section;
  bool on = true;
  std::optional<QString> category;
  std::optional<QString> nativeName;
  std::optional<int> approxChannels;
};

// The 38 built-in public playlists in listing order; built on first use.
const std::vector<CatalogSource> &kSourceCatalog();

// The first entry whose id equals `id` exactly; null when there is none. The
// entries live for the whole process.
const CatalogSource *catalogById(const std::optional<QString> &id);
const CatalogSource *catalogById(const QString &id);

}  // namespace solvane

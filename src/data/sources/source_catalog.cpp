/*
 * Builds the table of built-in public playlists and looks entries up in it by id. Small helpers
 * turn a slug, a language code or a fixed address into an entry, one function lists the entries in
 * order, and the accessor keeps the finished table for every later call. Lookups return pointers
 * into that table rather than copies.
 */
#include "data/sources/source_catalog.h"

namespace solvane {

namespace {

QString indexUrl(const QString &path) { return QString::fromUtf16(kPlaylistIndexBase) + path; }

QString freeTvUrl(const QString &path) { return QString::fromUtf16(kFreeTvRawBase) + path; }

CatalogSource fixed(const char *id, CatalogSection section, QString url,
                    std::optional<int> approx = std::nullopt, bool on = true) {
  // Positional initialisers have to follow the field order of CatalogSource; the two empty ones
  // are category and nativeName.
  return CatalogSource{
      QString::fromLatin1(id), std::move(url), section, on, std::nullopt, std::nullopt, approx};
}

// The slug feeds three fields: "news" gives the id "iptvorg-cat-news", an address ending in
// "/categories/news.m3u" and the category "news". An entry is off unless the call says otherwise.
CatalogSource category(const char *slug, int approx, bool on = false) {
  const QString s = QString::fromLatin1(slug);
  return CatalogSource{u"iptvorg-cat-"_qs + s,
                       indexUrl(u"/categories/"_qs + s + u".m3u"_qs),
                       CatalogSection::categories,
                       on,
                       s,
                       std::nullopt,
                       approx};
}

// Entries made here start switched off. The Hebrew list has the same id prefix but goes through
// fixed(), which puts it in the israel section, switched on.
CatalogSource language(const char *code, const char16_t *nativeName, int approx) {
  const QString c = QString::fromLatin1(code);
  return CatalogSource{u"iptvorg-lang-"_qs + c,
                       indexUrl(u"/languages/"_qs + c + u".m3u"_qs),
                       CatalogSection::languages,
                       false,
                       std::nullopt,
                       QString::fromUtf16(nativeName),
                       approx};
}

// The order here is also the order in which syncCatalog seeds. Ids act as keys there: a changed id
// counts as not yet handled, so its entry is seeded again.
std::vector<CatalogSource> buildCatalog() {
  using S = CatalogSection;
  return {
      fixed("iptvorg-lang-heb", S::israel, indexUrl(u"/languages/heb.m3u"_qs)),
      fixed("iptvorg-country-il", S::israel, indexUrl(u"/countries/il.m3u"_qs)),
      fixed("freetv-israel", S::israel, freeTvUrl(u"/Free-TV/IPTV/master/playlists/playlist_israel.m3u8"_qs)),
      category("news", 1100, true),
      category("sports", 550, true),
      category("kids", 450, true),
      category("movies", 800, true),
      category("series", 550, true),
      category("documentary", 250, true),
      category("music", 800, true),
      category("animation", 190),
      category("comedy", 220),
      category("entertainment", 900),
      category("family", 70),
      category("classic", 110),
      category("education", 210),
      category("science", 25),
      category("culture", 200),
      category("cooking", 60),
      category("travel", 70),
      category("lifestyle", 150, true),
      category("outdoor", 80, true),
      category("auto", 35, true),
      category("business", 80),
      category("weather", 20),
      category("religious", 820),
      category("legislative", 180),
      category("shop", 80),
      category("general", 2800),
      language("ara", u"العربية", 350),
      language("rus", u"Русский", 650),
      language("eng", u"English", 3000),
      language("fra", u"Français", 480),
      language("spa", u"Español", 2400),
      language("deu", u"Deutsch", 350),
      language("tur", u"Türkçe", 180),
      fixed("freetv-all", S::world, freeTvUrl(u"/Free-TV/IPTV/master/playlist.m3u8"_qs), 2200, false),
      fixed("iptvorg-all", S::world, indexUrl(u"/index.m3u"_qs), 11500, false),
  };
}

}  // namespace

QString toString(CatalogSection section) {
  switch (section) {
    case CatalogSection::israel: return u"CatalogSection.israel"_qs;
    case CatalogSection::categories: return u"CatalogSection.categories"_qs;
    case CatalogSection::languages: return u"CatalogSection.languages"_qs;
    // Shares the final return with any value outside the enum, so no path leaves the function
    // without a result.
    case CatalogSection::world: break;
  }
  return u"CatalogSection.world"_qs;
}

const std::vector<CatalogSource> &kSourceCatalog() {
  // A local static is initialised once even when several threads make the first call together.
  static const std::vector<CatalogSource> catalog = buildCatalog();
  return catalog;
}

// The comparison is case-sensitive.
const CatalogSource *catalogById(const QString &id) {
  for (const CatalogSource &entry : kSourceCatalog()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// Dereferencing picks the QString overload, so this does not call itself.
const CatalogSource *catalogById(const std::optional<QString> &id) { return id ? catalogById(*id) : nullptr; }

}  // namespace solvane

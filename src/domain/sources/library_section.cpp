/*
 * Joins the built-in catalogue with the user's source rows and produces what the library tiles
 * show and do. libraryGroups matches rows to entries by catalogue id, and libraryTileStatus turns
 * one such pair into a line of text. toggleLibraryList writes the switch first and then uses
 * libraryNeedsRefresh to decide whether to load the list. Apart from that coroutine, the functions
 * only compute from their arguments and the catalogue.
 */
#include "domain/sources/library_section.h"

#include "data/db/app_database.h"
#include "domain/channels/group_names.h"

#include <QStringList>

#include <qcoro/qcorofuture.h>

#include <array>
#include <unordered_map>

namespace solvane {
namespace {

const QString kJoin = QStringLiteral(" · ");

}  // namespace

QString catalogTitle(const AppLocalizations &l, const CatalogSource &entry) {
  static const std::unordered_map<QString, const char *> fixed = {
      {QStringLiteral("iptvorg-lang-heb"), "catalogHebrewChannels"},
      {QStringLiteral("iptvorg-country-il"), "catalogIsraelChannels"},
      {QStringLiteral("freetv-israel"), "catalogFreeTvIsrael"},
      {QStringLiteral("freetv-all"), "catalogFreeTvAll"},
      {QStringLiteral("iptvorg-all"), "catalogIptvOrgAll"},
  };
  // A fixed title wins over the category, the category over the native name, and the bare id is
  // the last resort.
  if (const auto it = fixed.find(entry.id); it != fixed.end()) return l.text(QString::fromLatin1(it->second));
  if (entry.category) return groupDisplayName(l, entry.category);
  if (entry.nativeName) return *entry.nativeName;
  return entry.id;
}

QString sourceDisplayName(const AppLocalizations &l, const Source &source) {
  if (const CatalogSource *entry = catalogById(source.catalogId)) return catalogTitle(l, *entry);
  return source.name;
}

QString catalogSectionTitle(const AppLocalizations &l, CatalogSection section) {
  switch (section) {
    case CatalogSection::israel: return l.text(QStringLiteral("librarySectionIsrael"));
    case CatalogSection::categories: return l.text(QStringLiteral("librarySectionCategories"));
    case CatalogSection::languages: return l.text(QStringLiteral("librarySectionLanguages"));
    // Leaves the switch so that the final return serves both this section and any value outside
    // the enumeration.
    case CatalogSection::world: break;
  }
  return l.text(QStringLiteral("librarySectionWorld"));
}

QString catalogProjectLabel(const CatalogSource &entry) {
  return entry.url.contains(QLatin1String("Free-TV")) ? QStringLiteral("Free-TV")
                                                      : QStringLiteral("iptv-org");
}

std::vector<LibraryGroup> libraryGroups(const std::vector<Source> &sources) {
  // Points into `sources`, which stays unchanged during the call; the tiles later copy the rows,
  // so the result does not depend on the caller's vector.
  std::unordered_map<QString, const Source *> byCatalogId;
  for (const Source &s : sources) {
    if (s.catalogId) byCatalogId[*s.catalogId] = &s;  // a later row wins
  }
  std::vector<LibraryGroup> groups;
  for (CatalogSection section : {CatalogSection::israel, CatalogSection::categories,
                                 CatalogSection::languages, CatalogSection::world}) {
    LibraryGroup group{section, {}};
    // Walking the catalogue rather than the rows gives the tiles its order and drops rows whose id
    // it does not contain.
    for (const CatalogSource &entry : kSourceCatalog()) {
      if (entry.section != section) continue;
      if (const auto it = byCatalogId.find(entry.id); it != byCatalogId.end()) {
        group.tiles.push_back(LibraryTile{&entry, *it->second});
      }
    }
    if (!group.tiles.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

LibraryStatus libraryTileStatus(const AppLocalizations &l, const CatalogSource &entry, const Source &source,
                                bool refreshing, const std::optional<SourceLinkCounts> &counts) {
  // Comes first so that a running refresh hides the error of the previous attempt.
  if (refreshing) return {l.text(QStringLiteral("sourceLoading")), false};
  // The last error is shown only for an enabled source; a disabled one falls through to the
  // ordinary description.
  if (source.enabled) {
    if (const auto e = SourceLoadException::fromCode(source.lastError)) return {sourceErrorText(l, *e), true};
  }
  QStringList parts;
  if (!source.lastRefreshed) {
    if (entry.approxChannels) {
      parts << l.format(QStringLiteral("libraryAbout"), {{QStringLiteral("count"), *entry.approxChannels}});
    }
    parts << catalogProjectLabel(entry);
    // Never loaded and listed with about 2000 channels, an entry shows the estimate, the project
    // and the large-list note; with 1999 it shows only the first two.
    if (entry.approxChannels && *entry.approxChannels >= 2000)
      parts << l.text(QStringLiteral("libraryLarge"));
  } else {
    parts << sourceCountText(l, source, counts) << catalogProjectLabel(entry);
  }
  return {parts.join(kJoin), false};
}

bool libraryNeedsRefresh(const Source &source, const QDateTime &now) {
  if (!source.lastRefreshed || source.lastError) return true;
  // Integer division drops the started hour: 5 hours 59 minutes counts as 5, so with refreshHours
  // at 6 the list is not yet due.
  const qint64 wholeHours = source.lastRefreshed->msecsTo(now) / 3'600'000;
  return wholeHours >= source.refreshHours;
}

// The parameters are taken by value because the coroutine may resume after the caller's own
// objects are gone.
QCoro::Task<void> toggleLibraryList(SourceServices services, Source shown, bool on, QDateTime now,
                                    FeedbackContext context, MountedCheck tileMounted) {
  co_await setSourceEnabled(services, shown.id, on);
  if (!on || !libraryNeedsRefresh(shown, now)) co_return;
  // Read again after the write, as `shown` still carries the enabled flag from before the switch.
  const Source row = co_await services.db->sourceById(shown.id);
  // The tile may have gone during the awaits; the switch stays written and only the refresh is
  // skipped.
  if (!tileMounted()) co_return;
  co_await refreshWithFeedback(std::move(context), services.refresh, row);
}

}  // namespace solvane

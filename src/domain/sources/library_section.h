#pragma once

// The built-in library section of the sources tab: entry titles, the names
// under which sources are presented, the catalogue lists by section with
// their status lines, and the switch rule.

#include "data/db/rows.h"
#include "data/sources/source_catalog.h"
#include "domain/sources/sources_screen.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <vector>

namespace solvane {

[[nodiscard]] QString catalogTitle(const AppLocalizations &l, const CatalogSource &entry);
// The catalogue title when the row's catalogue id is known, else its name.
[[nodiscard]] QString sourceDisplayName(const AppLocalizations &l, const Source &source);
[[nodiscard]] QString catalogSectionTitle(const AppLocalizations &l, CatalogSection section);
// "Free-TV" for an entry whose address names it, else "iptv-org".
[[nodiscard]] QString catalogProjectLabel(const CatalogSource &entry);

struct LibraryTile {
  const CatalogSource *entry = nullptr;
  Source source;
};
struct LibraryGroup {
  CatalogSection section;
  std::vector<LibraryTile> tiles;
};
// The sections holding at least one entry with a source row, in section and
// catalogue order; of rows sharing a catalogue id the later one counts.
[[nodiscard]] std::vector<LibraryGroup> libraryGroups(const std::vector<Source> &sources);

struct LibraryStatus {
  QString text;
  bool error = false;
};
[[nodiscard]] LibraryStatus libraryTileStatus(const AppLocalizations &l, const CatalogSource &entry,
                                              const Source &source, bool refreshing,
                                              const std::optional<SourceLinkCounts> &counts);

// Whether switching a list on must refresh it: never loaded, failed last
// time, or at least refreshHours whole hours old.
[[nodiscard]] bool libraryNeedsRefresh(const Source &source, const QDateTime &now);

// The switch of a library tile: writes `enabled` only; switching on a list
// that `libraryNeedsRefresh` (judged on the row as the tile showed it)
// re-reads the row and, while the tile is shown, refreshes it with feedback.
QCoro::Task<void> toggleLibraryList(SourceServices services, Source shown, bool on, QDateTime now,
                                    FeedbackContext context, MountedCheck tileMounted);

}  // namespace solvane

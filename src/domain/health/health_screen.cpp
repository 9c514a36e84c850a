/*
 * Turns sources, health counts and the last scan summary into finished texts and bar fractions.
 * The functions keep no state: they work from their arguments, so the caller must call them again
 * when its data changes.
 */
#include "domain/health/health_screen.h"

#include "data/sources/source_repository.h"
#include "domain/sources/library_section.h"
#include "domain/sources/sources_screen.h"
#include "l10n/app_localizations.h"

#include <algorithm>

namespace solvane {

double progressFraction(int part, int total) {
  if (total <= 0 || part <= 0) return 0;
  // The cast makes this a floating-point division: 3 of 8 gives 0.375, and 9 of 8 is capped at 1.
  return std::min(1.0, static_cast<double>(part) / total);
}

std::vector<SourceHealthTile> sourceHealthTiles(const AppLocalizations &l, const std::vector<Source> &sources,
                                                const SourceHealthMap &health) {
  std::vector<SourceHealthTile> tiles;
  for (const Source &source : sources) {
    if (!source.enabled || source.catalogId == QStringLiteral("user-adult")) continue;
    SourceHealthTile tile;
    tile.sourceId = source.id;
    tile.title = source.catalogId == kReplacementsCatalogId ? l.text(QStringLiteral("healthReplacementTitle"))
                                                            : sourceDisplayName(l, source);
    const auto it = health.find(source.id);
    // checked only decides whether figures are shown; the bar divides by total. With 40 of 100
    // links checked and 30 working it stands at 0.3.
    if (it != health.end() && it->second.checked > 0) {
      tile.subtitle = l.format(
          QStringLiteral("healthSourceWorking"),
          {{QStringLiteral("working"), it->second.working}, {QStringLiteral("total"), it->second.total}});
      tile.fraction = progressFraction(it->second.working, it->second.total);
    } else {
      tile.subtitle = l.text(QStringLiteral("healthNotChecked"));
    }
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

QString lastCheckText(const AppLocalizations &l, const std::optional<ScanSummary> &summary) {
  if (!summary) return l.text(QStringLiteral("healthNoCheck"));
  return l.format(QStringLiteral("healthLastCheck"),
                  {{QStringLiteral("date"), formatSourceTime(l, summary->finishedAt)}});
}

QualityEmptyCase qualityEmptyCase(bool scanning, int unchecked) {
  if (scanning) return QualityEmptyCase::scanning;
  // Tested after scanning, so a running scan hides the count of unchecked links.
  if (unchecked > 0) return QualityEmptyCase::waiting;
  return QualityEmptyCase::nothingPassed;
}

}  // namespace solvane

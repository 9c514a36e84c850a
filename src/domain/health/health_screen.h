#pragma once

// What the channel check screens show, computed from the published state so
// the screens only lay it out.

#include "data/db/rows.h"
#include "data/health/health_scanner.h"
#include "domain/graph/channel_providers.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace solvane {

class AppLocalizations;

// part / total, 0 when total is 0, never past 1.
[[nodiscard]] double progressFraction(int part, int total);

// One tile of the "By source" card.
struct SourceHealthTile {
  std::int64_t sourceId = 0;
  QString title;
  QString subtitle;
  std::optional<double> fraction;  // the bar; none before any link was checked
  bool operator==(const SourceHealthTile &) const = default;
};

// Enabled sources outside the adult section, in the list's order; the
// replacement source under its localised title.
[[nodiscard]] std::vector<SourceHealthTile> sourceHealthTiles(const AppLocalizations &l,
                                                              const std::vector<Source> &sources,
                                                              const SourceHealthMap &health);

// "No check yet", or "Last check: " and the summary's end in the language's
// numeric date and 24-hour time.
[[nodiscard]] QString lastCheckText(const AppLocalizations &l, const std::optional<ScanSummary> &summary);

// The empty view of the quality filter, in the order its cases apply.
enum class QualityEmptyCase { scanning, waiting, nothingPassed };
[[nodiscard]] QualityEmptyCase qualityEmptyCase(bool scanning, int unchecked);

}  // namespace solvane

#pragma once

#include <QString>

#include <optional>

namespace solvane {

// Whether one playlist channel is adult content, from its group title, name,
// tvg id and tvg name. Pure; the lists and expressions are built on first use.
bool isAdultChannel(const std::optional<QString> &groupTitle, const QString &name,
                    const std::optional<QString> &tvgId, const std::optional<QString> &tvgName);

// Sizes of the two blocklists as loaded from the shipped data files.
struct AdultBlocklistSizes {
  qsizetype tvgIds = 0;
  qsizetype names = 0;
};
AdultBlocklistSizes adultBlocklistSizes();

}  // namespace solvane

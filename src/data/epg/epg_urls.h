#pragma once

#include "data/db/rows.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

namespace solvane {

// At most this many automatic guide addresses per refresh; manual ones come on top.
inline constexpr int kMaxAutoEpgUrls = 8;

// The country code of a playlist row: the two letters of the first ".xx"
// followed by "@" or the end of the tvg id (upper-cased); otherwise the
// country attribute, trimmed and upper-cased, when exactly two characters.
[[nodiscard]] std::optional<QString> channelCountry(const Channel &row);

// Whether the address is a per-country file of the public guide site; the
// upper-cased country code when it is.
[[nodiscard]] std::optional<QString> countryGuideCode(const QString &url);

// The addresses to fetch, in order: the Israel file when any source has
// Israeli channels, then each source's announced addresses (by source id, a
// per-country file only for a source with channels of that country), without
// repeats, cut to kMaxAutoEpgUrls; then the manual ones not already among them.
[[nodiscard]] QStringList selectEpgUrls(const std::map<std::int64_t, QSet<QString>> &countriesBySource,
                                        const std::map<std::int64_t, QStringList> &urlsBySource,
                                        const QStringList &manualUrls);

}  // namespace solvane

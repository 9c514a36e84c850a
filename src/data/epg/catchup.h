#pragma once

// Catch-up: whether a past programme can be replayed on a playlist row, and
// the address that replays it, built from the row's stream address and its
// catch-up type, days and template. Dates in templates are local time.

#include "data/channels/channel_merge.h"
#include "data/db/rows.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace solvane {

// The programme started before now and at most the row's catch-up days
// (1 when not given) plus one hour ago; false without a catch-up type.
[[nodiscard]] bool catchupAvailable(const Channel &row, const QDateTime &start);
[[nodiscard]] bool catchupAvailable(const Channel &row, const QDateTime &start, const QDateTime &now);

// The replay address, or absent when the row's type and addresses give no template.
[[nodiscard]] std::optional<QString> buildCatchupUrl(const Channel &row, const QDateTime &start,
                                                     const QDateTime &stop);
[[nodiscard]] std::optional<QString> buildCatchupUrl(const Channel &row, const QDateTime &start,
                                                     const QDateTime &stop, const QDateTime &now);

// Replaces every {name} or {name:argument} (optionally led by "$") that it
// knows; others stay as written.
[[nodiscard]] QString fillCatchupTemplate(const QString &pattern, const QDateTime &start,
                                          const QDateTime &stop, const QDateTime &now);

namespace catchupdetail {
[[nodiscard]] QString shiftForm(const QString &streamUrl);
[[nodiscard]] std::optional<QString> flussonicForm(const QString &streamUrl);
[[nodiscard]] std::optional<QString> xtreamForm(const QString &streamUrl);
}  // namespace catchupdetail

// The row of the channel's first link, in ranked order, that is neither dead
// nor geo-blocked and can replay a programme starting at `start`.
[[nodiscard]] std::optional<Channel> catchupLinkFor(const MergedChannel &channel, const QDateTime &start);

}  // namespace solvane

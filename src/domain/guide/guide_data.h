#pragma once

// The guide data that screens observe: stored guide channels and their
// index, the channel-to-guide map, the programmes of the next 8 hours per
// guide channel, the minute clock and the largest catch-up window.

#include "data/db/rows.h"
#include "data/epg/epg_match.h"
#include "domain/providers/provider.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace solvane {

// Guide channel id -> its programmes in start order.
using UpcomingPrograms = QHash<QString, std::vector<EpgProgram>>;
// Channel key -> guide channel id, only for channels with a match.
using EpgMatchMap = QHash<QString, QString>;

inline constexpr std::int64_t kUpcomingSeconds = 8 * 3600;

extern const StreamProvider<std::vector<EpgChannel>> epgChannelsProvider;
extern const Provider<EpgIndex> epgIndexProvider;
extern const StreamProvider<EpgOverrides> epgOverridesProvider;
extern const FutureProvider<ChannelAliases> channelAliasesProvider;
extern const Provider<EpgMatchMap> epgMatchProvider;
extern const StreamProvider<std::int64_t> _epgVersionProvider;
extern const StreamProvider<QDateTime> minuteTickerProvider;
// Keeps its last value while it reads again, so now-and-next never blinks.
extern const StreamProvider<UpcomingPrograms> upcomingProgramsProvider;
extern const FutureProvider<int> maxCatchupDaysProvider;

}  // namespace solvane

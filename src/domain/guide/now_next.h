#pragma once

#include "data/channels/channel_merge.h"
#include "data/db/rows.h"
#include "domain/providers/provider.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

namespace solvane {

struct NowNext {
  std::optional<EpgProgram> next;
  std::optional<EpgProgram> current;
};

// The current and the next programme of a channel's guide match, at the
// minute clock's time. Callers follow the inputs with listenNowNext.
[[nodiscard]] NowNext nowNextFor(ProviderScope &providers, const MergedChannel &channel);

// The walk over one guide channel's programmes in start order: the running
// one with the latest start, and the first that starts after `now`.
[[nodiscard]] NowNext nowNextAt(const std::vector<EpgProgram> &programmes, const QDateTime &now);

// Calls `changed` whenever what nowNextFor reads changes.
[[nodiscard]] std::vector<Subscription> listenNowNext(ProviderScope &providers,
                                                      std::function<void()> changed);

}  // namespace solvane

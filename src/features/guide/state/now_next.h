#pragma once

#include "app/providers/provider.h"
#include "data/db/rows.h"
#include "data/channels/channel_merge.h"

#include <optional>

namespace solvane {

struct NowNext {
  std::optional<EpgProgram> next;
  std::optional<EpgProgram> current;
};

// The next and the current programme of a channel's guide match. Until the
// guide is built there are none.
[[nodiscard]] NowNext nowNextFor(ProviderScope &providers, const MergedChannel &channel);

}  // namespace solvane

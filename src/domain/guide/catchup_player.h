#pragma once

// Replaying a past programme through the file player. Until the file player
// exists, opening is a hook that the player screen sets (and tests replace).

#include "data/channels/channel_merge.h"
#include "data/db/app_database.h"
#include "data/db/rows.h"

#include <QString>

#include <functional>

namespace solvane {

struct CatchupRequest {
  QString url;
  QString title;  // channel name, " · ", programme title
  TextHeaders headers;
};

using CatchupOpener = std::function<void(const CatchupRequest &)>;
// The opener used by playCatchup; returns the previous one.
CatchupOpener setCatchupOpener(CatchupOpener opener);

// Opens the programme's catch-up address when a link of the channel can
// replay it and the address is a network stream (isAllowedStreamUrl);
// otherwise does nothing. Returns whether it opened something.
bool playCatchup(const MergedChannel &channel, const EpgProgram &programme);

}  // namespace solvane

#pragma once

// Replaying a past programme. The scope holds one CatchupPlayer; whoever
// plays catch-ups (the file player, through the recording actions) connects
// to its `opened`, and the guide and the player ask it through playCatchup.

#include "data/channels/channel_merge.h"
#include "data/db/app_database.h"
#include "data/db/rows.h"
#include "domain/providers/provider.h"

#include <QObject>
#include <QString>

#include <memory>

namespace solvane {

struct CatchupRequest {
  QString url;
  QString title;  // channel name, " · ", programme title
  TextHeaders headers;
};

class CatchupPlayer : public QObject {
  Q_OBJECT

 public:
  void open(const CatchupRequest &request) { emit opened(request); }

 signals:
  void opened(const solvane::CatchupRequest &request);
};

extern const Provider<std::shared_ptr<CatchupPlayer>> catchupPlayerProvider;

// Opens the programme's catch-up address through the scope's CatchupPlayer
// when a link of the channel can replay it and the address is a network
// stream (isAllowedStreamUrl); otherwise does nothing. Returns whether it
// opened something.
bool playCatchup(ProviderScope &scope, const MergedChannel &channel, const EpgProgram &programme);

}  // namespace solvane

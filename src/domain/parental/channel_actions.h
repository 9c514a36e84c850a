#pragma once

#include "domain/parental/parental.h"
#include "domain/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace solvane {

enum class LockOutcome { needPin, locked, unlocked, refused };

// The lock row of the channel actions sheet, from the state the row showed:
// without a PIN nothing changes; an unlocked channel is locked at once; a
// locked one is unlocked after askPin grants it. Reaches the parental
// controller through `providers`, so it runs to its end without the sheet.
QCoro::Task<LockOutcome> runChannelLockAction(ProviderScope &providers, std::shared_ptr<PinDialogs> dialogs,
                                              QString channelKey, bool hasPin, bool locked);

}  // namespace solvane

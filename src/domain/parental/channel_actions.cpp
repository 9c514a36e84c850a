/*
 * Turns a tap on the lock row into a change of the stored channel list, asking for the PIN only on
 * the way to unlocking.
 */
#include "domain/parental/channel_actions.h"

namespace solvane {

QCoro::Task<LockOutcome> runChannelLockAction(ProviderScope &providers, std::shared_ptr<PinDialogs> dialogs,
                                              QString channelKey, bool hasPin, bool locked) {
  if (!hasPin) co_return LockOutcome::needPin;
  ParentalController &parental = providers.notifier(parentalProvider);
  if (!locked) {
    QCoro::Task<void> lock = parental.setChannelLocked(channelKey, true);
    co_await std::move(lock);
    co_return LockOutcome::locked;
  }
  // The shared `dialogs` held by this coroutine keeps the reference given to askPin valid while it
  // waits.
  QCoro::Task<bool> asked = askPin(*dialogs, providers);
  const bool granted = co_await std::move(asked);
  if (!granted) co_return LockOutcome::refused;
  QCoro::Task<void> unlock = parental.setChannelLocked(channelKey, false);
  co_await std::move(unlock);
  co_return LockOutcome::unlocked;
}

}  // namespace solvane

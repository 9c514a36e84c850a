/*
 * Keeps one merged channel beside the latest favourites and parental settings, and answers the
 * sheet's questions by looking up the channel's key in both. Provider changes arrive through
 * update(), a new channel through setMergedChannel(). The two actions are detached on the scope's
 * providers, and neither writes a result back into this object.
 */
#include "features/channels/channel_actions_controller.h"

#include "components/l10n_bridge.h"
#include "components/parental_lock.h"
#include "core/detach.h"
#include "domain/channels/channel_variant.h"
#include "domain/home/favorites.h"
#include "domain/parental/channel_actions.h"
#include "features/channels/channels_screen_controller.h"

namespace solvane {

namespace {

// A function-local static, built on first use; it stays null until dialogs are installed.
std::shared_ptr<PinDialogs> &installedDialogs() {
  static std::shared_ptr<PinDialogs> dialogs;
  return dialogs;
}

}  // namespace

void ChannelActionsController::installPinDialogs(std::shared_ptr<PinDialogs> dialogs) {
  installedDialogs() = std::move(dialogs);
}

ChannelActionsController::ChannelActionsController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(favoriteKeysProvider);
  watch(parentalProvider);
  recomputeNow();
}

void ChannelActionsController::update() {
  // A failed read drops the old value instead of keeping it, so favorite() and locked() turn false
  // rather than show stale state.
  const auto favorites = readSafely(favoriteKeysProvider);
  favoriteKeys_ = favorites ? *favorites : nullptr;
  const auto parental = readSafely(parentalProvider);
  parental_ = parental ? *parental : nullptr;
  emit stateChanged();
}

void ChannelActionsController::setChannel(ChannelsScreenController *screen, int row) {
  setMergedChannel(screen ? screen->mergedChannelAt(row) : nullptr);
}

void ChannelActionsController::setChannelValue(const QVariantMap &channel) {
  setMergedChannel(channel.value(QStringLiteral("channel")).value<MergedChannelPtr>());
}

void ChannelActionsController::setMergedChannel(MergedChannelPtr channel) {
  channel_ = std::move(channel);
  emit channelChanged();
  // The channel's key is half of every favorite and locked lookup, so both can flip without a
  // provider change.
  emit stateChanged();
}

QVariantMap ChannelActionsController::channel() const { return channelToVariant(channel_); }

bool ChannelActionsController::favorite() const {
  return channel_ && favoriteKeys_ && favoriteKeys_->contains(channel_->key);
}

void ChannelActionsController::toggleFavorite() {
  if (channel_ && scope()) detach(solvane::toggleFavorite(*scope(), *channel_));
}

bool ChannelActionsController::locked() const {
  return channel_ && parental_ && parental_->lockedChannels.contains(channel_->key);
}

QString ChannelActionsController::lockAction(QQuickItem *context) {
  const bool hasPin = parental_ && parental_->hasPin;
  // No channel or no scope ends in the same message as a missing PIN, so nothing is started.
  if (!channel_ || !hasPin || !scope()) {
    return L10n::create(nullptr, nullptr)->text(QStringLiteral("actionNeedPin"));
  }
  std::shared_ptr<PinDialogs> dialogs = installedDialogs();
  // The window's own dialogs are made afresh for each call and need `context`; installed ones
  // ignore it.
  if (!dialogs) dialogs = std::make_shared<QmlPinDialogs>(context);
  detach(runChannelLockAction(*scope(), std::move(dialogs), channel_->key, hasPin, locked()));
  return {};
}

}  // namespace solvane

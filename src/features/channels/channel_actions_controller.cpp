#include "features/channels/channel_actions_controller.h"

#include "app/l10n_bridge.h"
#include "core/detach.h"
#include "features/channels/channels_screen_controller.h"
#include "features/channels/state/channel_actions.h"
#include "features/home/state/favorites.h"
#include "features/parental/parental_lock.h"

namespace solvane {

namespace {
// Without the program's scope (a screen shown on its own) an empty scope
// of its own stands in: no channels, no database.
ProviderScope &rootScope() {
  if (ProviderScope *scope = ProviderScope::root()) return *scope;
  static ProviderScope *standIn = new ProviderScope();
  return *standIn;
}
std::shared_ptr<PinDialogs> &installedDialogs() {
  static std::shared_ptr<PinDialogs> dialogs;
  return dialogs;
}

}  // namespace

void ChannelActionsController::installPinDialogs(std::shared_ptr<PinDialogs> dialogs) {
  installedDialogs() = std::move(dialogs);
}

ChannelActionsController::ChannelActionsController(QObject *parent)
    : QObject(parent), scope_(rootScope()) {
  try {
    favorites_ = scope_.listen(favoriteKeysProvider, [this](const auto &, const auto &) { emit stateChanged(); });
  } catch (...) {
    // No database: the favourite row stays "Add to favorites".
  }
  try {
    parental_ = scope_.listen(parentalProvider, [this](const auto &, const auto &) { emit stateChanged(); });
  } catch (...) {
    // No preference store: no PIN, nothing locked.
  }
}

void ChannelActionsController::setChannel(ChannelsScreenController *screen, int row) {
  setMergedChannel(screen ? screen->mergedChannelAt(row) : nullptr);
}

void ChannelActionsController::setMergedChannel(MergedChannelPtr channel) {
  channel_ = std::move(channel);
  emit channelChanged();
  emit stateChanged();
}

QVariantMap ChannelActionsController::channel() const {
  return channel_ ? channelToVariant(*channel_) : QVariantMap{};
}

bool ChannelActionsController::favorite() const {
  if (!channel_) return false;
  try {
    return scope_.read(favoriteKeysProvider)->contains(channel_->key);
  } catch (...) {
    return false;  // no database: nothing is a favourite
  }
}

void ChannelActionsController::toggleFavorite() {
  if (channel_) detach(solvane::toggleFavorite(scope_, *channel_));
}

bool ChannelActionsController::locked() const {
  if (!channel_) return false;
  try {
    return scope_.read(parentalProvider)->lockedChannels.contains(channel_->key);
  } catch (...) {
    return false;
  }
}

QString ChannelActionsController::lockAction(QQuickItem *context) {
  bool hasPin = false;
  try {
    hasPin = scope_.read(parentalProvider)->hasPin;
  } catch (...) {
    hasPin = false;
  }
  if (!channel_ || !hasPin) {
    return L10n::create(nullptr, nullptr)->text(QStringLiteral("actionNeedPin"));
  }
  std::shared_ptr<PinDialogs> dialogs = installedDialogs();
  if (!dialogs) dialogs = std::make_shared<QmlPinDialogs>(context);
  detach(runChannelLockAction(scope_, std::move(dialogs), channel_->key, hasPin, locked()));
  return {};
}

}  // namespace solvane

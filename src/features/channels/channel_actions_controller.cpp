#include "features/channels/channel_actions_controller.h"

#include "app/l10n_bridge.h"
#include "core/detach.h"
#include "features/channels/channels_screen_controller.h"
#include "features/home/state/favorites.h"

namespace solvane {

namespace {
// Without the program's scope (a screen shown on its own) an empty scope
// of its own stands in: no channels, no database.
ProviderScope &rootScope() {
  if (ProviderScope *scope = ProviderScope::root()) return *scope;
  static ProviderScope *standIn = new ProviderScope();
  return *standIn;
}
}  // namespace

ChannelActionsController::ChannelActionsController(QObject *parent)
    : QObject(parent), scope_(rootScope()) {
  try {
    favorites_ = scope_.listen(favoriteKeysProvider, [this](const auto &, const auto &) { emit stateChanged(); });
  } catch (...) {
    // No database: the favourite row stays "Add to favorites".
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

QString ChannelActionsController::lockAction() {
  // No PIN can be set until the parental lock is in the program.
  return L10n::create(nullptr, nullptr)->text(QStringLiteral("actionNeedPin"));
}

}  // namespace solvane

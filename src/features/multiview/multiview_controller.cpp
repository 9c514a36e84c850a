/*
 * Connects the multiview tiles and the channel picker to QML. MultiviewState holds the tiles, the
 * layout and the focus, and its changes are passed on as changed(). The picker has its own signal,
 * pickerChanged(), sent when the channel list or the search text changes, so typing does not make
 * the page read the tiles again. Most calls from QML go straight to the state, after a check or
 * conversion where the argument needs one.
 */
#include "features/multiview/multiview_controller.h"

#include "domain/channels/channel_filter.h"
#include "domain/channels/channel_variant.h"
#include "domain/graph/channel_providers.h"
#include "media/mpv_player.h"

#include <QQmlEngine>

namespace solvane {

MultiviewController::MultiviewController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent),
      state_([](const PlayerOptions &options) -> std::unique_ptr<MediaPlayer> {
        auto player = std::make_unique<MpvPlayer>(options);
        // The tile's video item binds after the first open; that open waits
        // for the item's render context instead of starting without output.
        player->expectVideoOutput();
        // Owned by its tile; the page reads it through the tile list.
        QQmlEngine::setObjectOwnership(player.get(), QQmlEngine::CppOwnership);
        return player;
      }) {
  connect(&state_, &MultiviewState::changed, this, &MultiviewController::changed);
  watch(channelsProvider);
  recomputeNow();
}

// Runs in the destructor body, while the state and its connections still exist.
MultiviewController::~MultiviewController() { state_.closeAll(); }

void MultiviewController::update() {
  const auto list = readData(channelsProvider);
  // Without data the picker becomes empty; the tiles are not touched.
  channels_ = list ? *list : MergedChannelList{};
  emit pickerChanged();
}

// Builds one entry per position, empty tiles included, so an index in the list is the tile
// position. The player is a borrowed pointer that the tile keeps owning.
QVariantList MultiviewController::tiles() const {
  QVariantList out;
  for (int i = 0; i < kTileCount; ++i) {
    const auto &t = state_.tile(i);
    out.append(
        QVariantMap{{QStringLiteral("hasChannel"), t.channel != nullptr},
                    {QStringLiteral("name"), t.channel ? t.channel->name : QString()},
                    {QStringLiteral("logo"), t.channel ? t.channel->logo.value_or(QString()) : QString()},
                    {QStringLiteral("player"), QVariant::fromValue<QObject *>(t.player.get())}});
  }
  return out;
}

void MultiviewController::setSearch(const QString &text) {
  // Setting the same text again emits nothing, so a two-way binding settles.
  if (text == search_) return;
  search_ = text;
  emit pickerChanged();
}

QVariantList MultiviewController::pickerChannels() const {
  // Both sides of the comparison are normalized alike. A search that normalizes to nothing lists
  // all channels.
  const QString needle = normalizeForSearch(search_);
  QVariantList out;
  for (const auto &c : channels_) {
    if (!needle.isEmpty() && !normalizeForSearch(c->name).contains(needle)) continue;
    out.append(channelToVariant(c));
  }
  return out;
}

void MultiviewController::set(int position, const QVariant &channel) {
  // The entry is a map with the merged channel under one key. An argument without a usable one
  // leaves the tile as it is.
  const QVariant full = channel.toMap().value(QStringLiteral("channel"));
  if (full.canConvert<MergedChannelPtr>()) state_.set(position, full.value<MergedChannelPtr>());
}

void MultiviewController::remove(int position) { state_.remove(position); }

void MultiviewController::setLayout(int layout) {
  // QML passes a plain number, so it is checked before the cast to the enum.
  if (layout < 0 || layout > static_cast<int>(MultiLayout::onePlusThree)) return;
  state_.setLayout(static_cast<MultiLayout>(layout));
}

void MultiviewController::narrow() {
  // Stored without closing tiles: tiles 2 and 3 play on unseen.
  if (state_.layout() == MultiLayout::twoByOne) return;
  state_.setLayoutOnly(MultiLayout::twoByOne);
}

void MultiviewController::focusOn(int position) { state_.focusOn(position); }

PlayerChannels MultiviewController::playerChannels(int position) const {
  // Checked here because the position is used directly to look up the tile.
  if (position < 0 || position >= kTileCount) return {};
  return PlayerChannels::of(state_.tile(position).channel);
}

}  // namespace solvane

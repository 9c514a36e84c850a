#include "player_screen_controller.h"

#include "app/l10n_bridge.h"
#include "app/providers/provider.h"
#include "core/detach.h"
#include "features/captions/state/caption_controller.h"
#include "features/channels/state/channel_filter.h"
#include "features/channels/state/group_names.h"
#include "features/player/state/scope_services.h"
#include "media/mpv_names.h"
#include "media/mpv_player.h"

#include <QVariantMap>

namespace solvane {

namespace {

const AppLocalizations &uiTexts() { return L10n::create(nullptr, nullptr)->localizations(); }

class L10nTexts : public PlaybackTexts {
 public:
  QString linkFailed(int position, int count) const override {
    return uiTexts().format(QStringLiteral("playerLinkFailed"),
                            {{QStringLiteral("position"), QString::number(position)},
                             {QStringLiteral("count"), QString::number(count)}});
  }
  QString linksFound(int count) const override {
    return uiTexts().format(QStringLiteral("playerLinksFound"),
                            {{QStringLiteral("count"), QString::number(count)}});
  }
  QString channelHidden(const QString &name) const override {
    return uiTexts().format(QStringLiteral("playerChannelHidden"), {{QStringLiteral("name"), name}});
  }
};

// Stream rows for a list entry that carries only its address (callers that
// hand plain maps).
MergedChannelPtr fromMap(const QVariantMap &m) {
  auto c = std::make_shared<MergedChannel>();
  c->key = m.value(QStringLiteral("key")).toString();
  c->name = m.value(QStringLiteral("name")).toString();
  if (const QString logo = m.value(QStringLiteral("logo")).toString(); !logo.isEmpty()) c->logo = logo;
  Channel row;
  row.url = m.value(QStringLiteral("url")).toString();
  row.name = c->name;
  c->links.push_back({std::make_shared<const Channel>(row), nullptr});
  return c;
}

}  // namespace

PlayerScreenController::PlayerScreenController(QObject *parent)
    : QObject(parent),
      player_(new MpvPlayer(PlayerOptions{}, this)),
      timers_(std::make_unique<QtTimerFactory>()),
      captions_(ProviderScope::root() ? std::unique_ptr<CaptionFollower>(
                                            std::make_unique<ScopeCaptionFollower>(*ProviderScope::root()))
                                      : std::make_unique<NoCaptions>()),
      texts_(std::make_unique<L10nTexts>()) {}

PlayerScreenController::~PlayerScreenController() { end(); }

void PlayerScreenController::setChannels(const QVariantList &channels) {
  if (playback_) return;  // fixed once the page started
  channelsIn_ = channels;
  parsed_.clear();
  for (const auto &v : channels) {
    const QVariantMap m = v.toMap();
    const QVariant full = m.value(QStringLiteral("channel"));
    if (full.canConvert<MergedChannelPtr>() && full.value<MergedChannelPtr>()) {
      parsed_.push_back(full.value<MergedChannelPtr>());
    } else if (!m.value(QStringLiteral("url")).toString().isEmpty()) {
      parsed_.push_back(fromMap(m));
    }
  }
  emit channelsChanged();
  emit changed();
}

int PlayerScreenController::index() const { return playback_ ? playback_->index() : index_; }

void PlayerScreenController::setIndex(int index) {
  if (playback_ || index_ == index) return;
  index_ = index;
  emit changed();
}

QObject *PlayerScreenController::mediaPlayer() const { return player_; }

int PlayerScreenController::count() const {
  return static_cast<int>(playback_ ? playback_->channels().size() : parsed_.size());
}

QString PlayerScreenController::channelName() const {
  return playback_ ? playback_->channel().name : QString();
}

QString PlayerScreenController::channelLogo() const {
  return playback_ ? playback_->channel().logo.value_or(QString()) : QString();
}

QString PlayerScreenController::groupsLine() const {
  if (!playback_ || !playback_->channel().groups) return {};
  QStringList names;
  for (const auto &g : groupsOf(playback_->channel())) names << groupDisplayName(uiTexts(), g);
  return names.join(QStringLiteral(" · "));
}

QString PlayerScreenController::notice() const {
  return playback_ && playback_->notice() ? *playback_->notice() : QString();
}

bool PlayerScreenController::playing() const { return player_->playing(); }

double PlayerScreenController::behindSeconds() const {
  return playback_ ? secondsOf(playback_->behind()) : 0;
}
double PlayerScreenController::windowSeconds() const {
  return playback_ ? secondsOf(playback_->window()) : 0;
}
QString PlayerScreenController::behindText() const {
  return formatBehind(playback_ ? playback_->behind() : Micros(0));
}

void PlayerScreenController::start() {
  if (playback_ || parsed_.empty()) return;
  ProviderScope *scope = ProviderScope::root();
  if (!scope) return;
  const int first = std::clamp(index_, 0, static_cast<int>(parsed_.size()) - 1);
  playback_ = std::make_unique<ChannelPlayback>(
      ChannelPlayback::Parts{player_, std::make_shared<ScopePlaybackServices>(*scope),
                             std::make_shared<FinderReplacementSearch>(*scope), captions_.get(),
                             timers_.get(), texts_.get()},
      parsed_, first);
  connect(playback_.get(), &ChannelPlayback::changed, this, &PlayerScreenController::changed);
  connect(playback_.get(), &ChannelPlayback::controlsRequested, this,
          &PlayerScreenController::controlsRequested);
  connect(playback_.get(), &ChannelPlayback::snackBarRequested, this,
          &PlayerScreenController::snackBarRequested);
  connect(playback_.get(), &ChannelPlayback::closeRequested, this, &PlayerScreenController::closeRequested);
  playback_->start();
  emit changed();
}

void PlayerScreenController::end() {
  if (playback_) playback_->end();
}

void PlayerScreenController::open() {
  if (playback_) playback_->open();
}
void PlayerScreenController::retry() {
  if (playback_) playback_->retry();
}
void PlayerScreenController::hideChannel() {
  if (playback_) detach(playback_->hideBrokenChannel());
}
void PlayerScreenController::playOrPause() {
  player_->playOrPause();
  emit controlsRequested();
}
void PlayerScreenController::toggleMute() {
  muted_ = !muted_;
  player_->setStringProperty(QString::fromLatin1(mpvname::kMute),
                             muted_ ? QStringLiteral("yes") : QStringLiteral("no"));
  emit changed();
}
void PlayerScreenController::switchBy(int delta) {
  if (playback_) playback_->switchBy(delta);
}
void PlayerScreenController::goLive() {
  if (playback_) playback_->goLive();
}
void PlayerScreenController::seekBy(double seconds) {
  if (playback_) playback_->seekBy(microsFromSeconds(seconds));
}
void PlayerScreenController::seekBehind(double seconds) {
  if (playback_) playback_->seekBehind(microsFromSeconds(seconds));
}
QString PlayerScreenController::clock(double seconds) const { return clockText(microsFromSeconds(seconds)); }

}  // namespace solvane

/*
 * Runs the player page: it owns the media player, the playback session, the input layer and the
 * small view objects that QML reads. Before start() the page can still set its channels and index;
 * start() builds the session, attaches the views to it and only then begins playing, after which
 * list and index come from the session. Guide and favourite changes arrive through update(),
 * session changes through sessionChanged(), and both end in refreshViews(). Keys are caught by an
 * event filter on the page's window. end() stops everything and also runs from the destructor.
 */
#include "features/player/player_screen_controller.h"

#include "components/l10n_bridge.h"
#include "core/app_log.h"
#include "core/detach.h"
#include "domain/captions/caption_controller.h"
#include "domain/channels/channel_variant.h"
#include "domain/guide/recording_actions.h"
#include "domain/home/favorites.h"
#include "domain/models/model_roles.h"
#include "domain/player/player_overlays.h"
#include "domain/player/scope_services.h"
#include "domain/recordings/recording_service.h"
#include "domain/settings/tv_mode.h"
#include "media/mpv_player.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace solvane {

namespace {

// Nothing is kept here: each message asks for the texts at the moment it is built.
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
  QString sleepNotice(int minutes) const override {
    return uiTexts().format(QStringLiteral("playerSleepNotice"),
                            {{QStringLiteral("minutes"), QString::number(minutes)}});
  }
  QString reconnecting() const override { return uiTexts().text(QStringLiteral("playerReconnecting")); }
};

}  // namespace

// The page and its window as the input layer sees them.
class PlayerScreenController::Host : public PlayerInputHost {
 public:
  // A nested class, so it can reach the controller's private page and play button. The controller
  // owns it, so the plain reference stays valid for its lifetime.
  explicit Host(PlayerScreenController &owner) : owner_(owner) {}
  bool isTv() override {
    ProviderScope *scope = owner_.scope();
    // Without a scope, or when the read fails, the page behaves as on a device that is not a TV.
    if (!scope) return false;
    try {
      return scope->read(isTvProvider);
    } catch (...) {
      logSwallowed("TV mode");
      return false;
    }
  }
  bool pageHasFocus() override {
    QQuickItem *page = owner_.page_;
    // A page that is not set, or not in a window yet, counts as having the focus.
    return !page || !page->window() || page->window()->activeFocusItem() == page;
  }
  void focusPage() override { owner_.focusPage(); }
  void focusPlayButton() override {
    if (owner_.playButton_) owner_.playButton_->forceActiveFocus();
  }
  void setFullscreen(bool on) override {
    QQuickWindow *w = owner_.page_ ? owner_.page_->window() : nullptr;
    // Without a window there is nothing to switch, so the request is dropped.
    if (!w) return;
    if (on) {
      w->showFullScreen();
    } else {
      w->showNormal();
    }
  }
  void closePage() override { emit owner_.closeRequested(); }

 private:
  PlayerScreenController &owner_;
};

int ZapListModel::rowCount(const QModelIndex &parent) const {
  // The rows are flat, so a row has no children. The model stores no list of its own and reads the
  // controller's, which becomes the session's list after start().
  return parent.isValid() ? 0 : static_cast<int>(owner_.channelList().size());
}

namespace {

// A row of the zap list as its roles read it.
struct ZapRow {
  const PlayerScreenController &owner;
  int row;
  const MergedChannel &channel;
};

// Values are worked out when a view asks for them. The number counts from one, so row 0 shows as
// 1.
const ModelRoles<ZapRow> kZapRoles{
    {ZapListModel::NumberRole, "number", [](const ZapRow &r) { return r.row + 1; }},
    {ZapListModel::NameRole, "name", [](const ZapRow &r) { return r.channel.name; }},
    {ZapListModel::LogoRole, "logo", [](const ZapRow &r) { return r.channel.logo.value_or(QString()); }},
    {ZapListModel::ProgrammeRole, "programme",
     [](const ZapRow &r) {
       const NowNext nn = r.owner.nowNextAt(r.row);
       return nn.current ? nn.current->title : QString();
     }},
    {ZapListModel::ProgressRole, "progress",
     [](const ZapRow &r) {
       const NowNext nn = r.owner.nowNextAt(r.row);
       // The value -1.0 marks a channel with no current programme, which is different from one
       // that has just begun at 0.
       return nn.current
                  ? programmeProgress(nn.current->start, nn.current->stop, QDateTime::currentDateTime())
                  : -1.0;
     }},
    {ZapListModel::PlayingRole, "playing", [](const ZapRow &r) { return r.row == r.owner.index(); }},
};

}  // namespace

QVariant ZapListModel::data(const QModelIndex &index, int role) const {
  const auto &list = owner_.channelList();
  // A view may still ask about a row that a shorter list no longer has, so the row is checked
  // against the list as it is now.
  if (!index.isValid() || index.row() >= static_cast<int>(list.size())) return {};
  return kZapRoles.value(ZapRow{owner_, index.row(), *list[static_cast<std::size_t>(index.row())]}, role);
}

QHash<int, QByteArray> ZapListModel::roleNames() const { return kZapRoles.names(); }

// There are no rows to swap here; the reset only makes views read the controller's list again.
void ZapListModel::resetRows() {
  beginResetModel();
  endResetModel();
}

// Tells views that the values changed but the rows did not, so they keep their position and
// delegates. An empty list is skipped, since its last index would be -1.
void ZapListModel::refresh() {
  const int n = rowCount();
  if (n > 0) emit dataChanged(QAbstractListModel::index(0), QAbstractListModel::index(n - 1));
}

// The player is a child of this object, so it is deleted after the members and outlives the views
// that refer to it. Without a scope the captions fall back to an implementation that needs none.
PlayerScreenController::PlayerScreenController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent),
      player_(new MpvPlayer(PlayerOptions{}, this)),
      zapModel_(*this),
      timers_(std::make_unique<QtTimerFactory>()),
      captions_(scope ? std::unique_ptr<CaptionFollower>(std::make_unique<ScopeCaptionFollower>(*scope))
                      : std::make_unique<NoCaptions>()),
      texts_(std::make_unique<L10nTexts>()),
      host_(std::make_unique<Host>(*this)),
      playbackView_(*player_),
      tracksView_(*player_) {
  // A new track list and a new selection both reach the view as the same signal.
  connect(player_, &MediaPlayer::tracksChanged, &tracksView_, &PlayerTracks::tracksChanged);
  connect(player_, &MediaPlayer::selectedTracksChanged, &tracksView_, &PlayerTracks::tracksChanged);
  // The channel's number and the count follow the page's list and index.
  connect(this, &PlayerScreenController::changed, this, &PlayerScreenController::refreshChannel);
  // Gives the views their first values, before any session exists.
  refreshViews();
}

PlayerScreenController::~PlayerScreenController() {
  // The window can outlive the page, so the filter is taken off before anything is torn down.
  if (window_) window_->removeEventFilter(this);
  end();
  // The views go before the session: it tells them nothing more.
  if (playback_) playback_->disconnect(this);
  if (input_) input_->disconnect(this);
}

void PlayerScreenController::setChannels(const PlayerChannels &channels) {
  if (playback_) return;  // fixed once the page started
  channelsIn_ = channels;
  zapModel_.resetRows();
  emit channelsChanged();
  emit changed();
}

// The stored index is only the starting position; once a session runs, its own index counts.
int PlayerScreenController::index() const { return playback_ ? playback_->index() : index_; }

void PlayerScreenController::setIndex(int index) {
  // Ignored once the session exists, which changes channels by itself.
  if (playback_ || index_ == index) return;
  index_ = index;
  emit changed();
}

void PlayerScreenController::setPage(QQuickItem *page) {
  if (page_ == page) return;
  // The old page must not trigger watchWindow() after it has been replaced.
  if (page_) disconnect(page_, nullptr, this, nullptr);
  page_ = page;
  // The page may enter a window, or change windows, after it was set, and the key filter has to
  // follow.
  if (page_) connect(page_, &QQuickItem::windowChanged, this, [this] { watchWindow(); });
  watchWindow();
  emit pageChanged();
}

void PlayerScreenController::setPlayButton(QQuickItem *item) {
  if (playButton_ == item) return;
  playButton_ = item;
  emit pageChanged();
}

// Keeps the key filter on one window at a time: removed from the old one before it is installed on
// the new one. A page without a window leaves none.
void PlayerScreenController::watchWindow() {
  QQuickWindow *w = page_ ? page_->window() : nullptr;
  if (w == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = w;
  if (window_) window_->installEventFilter(this);
}

bool PlayerScreenController::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress || watched != window_ || !page_ || !page_->isVisible()) return false;
  QQuickItem *focus = window_->activeFocusItem();
  // Keys count only while the focus is on the page or inside it, so a field elsewhere in the same
  // window receives its own keys.
  if (!focus || (focus != page_ && !page_->isAncestorOf(focus))) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  if (!inputView_.handleKey(key->key(), static_cast<int>(key->modifiers()), key->isAutoRepeat()))
    return false;
  key->accept();
  // Returning true stops the key before the window passes it to an item; each false above lets it
  // travel on as usual.
  return true;
}

QObject *PlayerScreenController::mediaPlayer() const { return player_; }

const MergedChannelList &PlayerScreenController::channelList() const {
  return playback_ ? playback_->channels() : channelsIn_.list();
}

QVariantMap PlayerScreenController::currentChannel() const {
  return channelToVariant(channelsIn_.at(index()));
}

QString PlayerScreenController::playingKey() const {
  const MergedChannelPtr c = channelsIn_.at(index());
  return c ? c->key : QString();
}

int PlayerScreenController::zapInitialOffset() const { return solvane::zapInitialOffset(index()); }

double PlayerScreenController::zapPanelWidth(double screenWidth) const {
  return solvane::zapPanelWidth(screenWidth);
}

NowNext PlayerScreenController::nowNextAt(int i) const {
  const auto &list = channelList();
  // Any index is allowed: one outside the list, or a missing scope, gives an empty result.
  if (!scope() || i < 0 || i >= static_cast<int>(list.size())) return {};
  return nowNextFor(*scope(), *list[static_cast<std::size_t>(i)]);
}

void PlayerScreenController::start() {
  // Starts once. Without channels or a scope nothing is built, and a later call can still succeed.
  if (playback_ || channelsIn_.count() == 0 || !scope()) return;
  ProviderScope &scope = *this->scope();
  // Brings the requested index into the list: with five channels, 9 becomes 4 and -2 becomes 0.
  // The empty list was ruled out above, so the upper bound is at least 0.
  const int first = std::clamp(index_, 0, channelsIn_.count() - 1);
  // The session gets plain pointers to the player, captions, timers and texts, which stay owned by
  // this controller and have to live as long as the session.
  playback_ = std::make_unique<ChannelPlayback>(
      ChannelPlayback::Parts{player_, std::make_shared<ScopePlaybackServices>(scope),
                             std::make_shared<FinderReplacementSearch>(scope), captions_.get(), timers_.get(),
                             texts_.get()},
      channelsIn_.list(), first);
  // Built after the session because it works on it.
  input_ = std::make_unique<PlayerInput>(*playback_, *host_, *timers_, *texts_);
  shownIndex_ = first;
  // The signals are connected and the views attached before playback starts, so they do not miss
  // its first changes.
  connect(playback_.get(), &ChannelPlayback::changed, this, &PlayerScreenController::sessionChanged);
  connect(playback_.get(), &ChannelPlayback::controlsRequested, &input_->overlays(),
          &PlayerOverlayRules::showControls);
  connect(playback_.get(), &ChannelPlayback::snackBarRequested, this,
          &PlayerScreenController::snackBarRequested);
  connect(playback_.get(), &ChannelPlayback::closeRequested, this, &PlayerScreenController::closeRequested);
  connect(input_.get(), &PlayerInput::changed, this, &PlayerScreenController::refreshViews);
  playbackView_.attach(*playback_);
  overlaysView_.attach(*input_);
  inputView_.attach(*input_);
  tracksView_.attach(*playback_, *input_, scope);
  // The controls that come up show the sleep timer's minutes as they are now.
  connect(&input_->overlays(), &PlayerOverlayRules::stateChanged, &tracksView_, &PlayerTracks::refresh);
  try {
    // Failing to listen is only logged, so the channel still plays, without live updates of the
    // guide or the favourites.
    subs_ = listenNowNext(scope, [this] { queueUpdate(); });
    subs_.push_back(
        scope.listen(favoriteKeysProvider, [this](const auto &, const auto &) { queueUpdate(); }));
  } catch (...) {
    logSwallowed("player guide and favourites");
  }
  try {
    // If this throws, recordings_ stays null, and the later uses check for that.
    recordings_ = scope.read(recordingServiceProvider);
  } catch (...) {
    logSwallowed("player recording service");
  }
  channelView_.attach(*playback_, *input_, scope, recordings_.get());
  connect(&channelView_, &PlayerChannel::recordingToggled, this, &PlayerScreenController::refreshChannel);
  if (recordings_ && recordings_->engine()) {
    // The connection is kept so that end() can cut it while the engine goes on running.
    jobsConnection_ = connect(recordings_->engine(), &RecordingEngine::jobsChanged, this,
                              &PlayerScreenController::refreshViews);
  }
  playback_->start();
  // The controls show when the page opens and hide 4 s later.
  input_->overlays().showControls();
  // Index and list now come from the session, so their readers are told; the guide and favourites
  // are then read at once instead of waiting for a change.
  emit changed();
  recomputeNow();
}

// The subscriptions go first, so no guide or favourite change queues an update during the
// shutdown, and the input layer ends before the session it works on. The null checks cover a page
// that was never started.
void PlayerScreenController::end() {
  subs_.clear();
  disconnect(jobsConnection_);
  if (input_) input_->end();
  if (playback_) playback_->end();
}

// The guide and the favourites, read once per event-loop turn in which they
// changed, and at once when another channel plays.
void PlayerScreenController::update() {
  if (!playback_) return;
  // A failed read keeps the keys from the last good one.
  if (auto keys = readSafely(favoriteKeysProvider)) favoriteKeys_ = std::move(*keys);
  nowNext_ = nowNextAt(playback_->index());
  // The minute of the read, as the guide's own clock counts: another read of
  // the guide within that minute shows the same progress and changes nothing.
  const QDateTime now = QDateTime::currentDateTime();
  // Cuts the time down to the full minute: at 12:34:56.789 the remainder is 56789 ms, which leaves
  // 12:34:00.000.
  guideReadAt_ = now.addMSecs(-(now.toMSecsSinceEpoch() % 60000));
  tracksView_.setProgramme(nowNext_.current);
  // Programme and progress may have changed in any row, not just the playing one.
  zapModel_.refresh();
  refreshViews();
}

void PlayerScreenController::sessionChanged() {
  // Another channel plays: its guide, and the zap list's playing row.
  if (playback_->index() != shownIndex_) {
    // Stored before the signal goes out, so a nested call sees no difference and does not repeat
    // the work.
    shownIndex_ = playback_->index();
    emit changed();
    recomputeNow();
    // The recompute has already refreshed the views through update().
    return;
  }
  refreshViews();
}

// The stream, the overlays and the input layer follow their own values.
void PlayerScreenController::refreshViews() {
  refreshChannel();
  tracksView_.refresh();
}

void PlayerScreenController::refreshChannel() {
  // Before the session starts, only the position, the count and the guide entry are filled in;
  // channel, favourite and recording keep their defaults.
  PlayingChannelFacts facts{
      .index = index(), .count = static_cast<int>(channelList().size()), .nowNext = nowNext_};
  if (playback_) {
    const MergedChannel &c = playback_->channel();
    // Points into the session's channel, and is used only until the facts are turned into a view
    // value below.
    facts.channel = &c;
    facts.favorite = favoriteKeys_ && favoriteKeys_->contains(c.key);
    // Worked out from the engine's current jobs each time, which is why jobsChanged leads back
    // here.
    if (recordings_ && recordings_->engine())
      facts.recording = activeRecordingFor(recordings_->engine()->jobs(), c).has_value();
  }
  channelView_.show(playingChannel(facts, uiTexts(), guideReadAt_));
}

void PlayerScreenController::focusPage() {
  if (!page_) return;
  // The focus of a focus scope goes back to the item inside it that had it
  // last, even a hidden one: that item lets go first.
  if (QQuickItem *inner = page_->scopedFocusItem()) inner->setFocus(false);
  page_->forceActiveFocus();
}

}  // namespace solvane

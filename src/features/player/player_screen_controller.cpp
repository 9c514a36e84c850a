#include "features/player/player_screen_controller.h"

#include "components/l10n_bridge.h"
#include "core/app_log.h"
#include "core/detach.h"
#include "data/epg/catchup.h"
#include "domain/captions/caption_controller.h"
#include "domain/channels/channel_filter.h"
#include "domain/channels/group_names.h"
#include "domain/guide/catchup_player.h"
#include "domain/guide/guide_services.h"
#include "domain/guide/recording_actions.h"
#include "domain/home/favorites.h"
#include "domain/player/player_overlays.h"
#include "domain/player/scope_services.h"
#include "domain/player/track_sheet.h"
#include "domain/settings/tv_mode.h"
#include "l10n/date_formats.h"
#include "media/mpv_player.h"

#include <QKeyEvent>
#include <QQuickWindow>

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
  QString sleepNotice(int minutes) const override {
    return uiTexts().format(QStringLiteral("playerSleepNotice"),
                            {{QStringLiteral("minutes"), QString::number(minutes)}});
  }
  QString reconnecting() const override { return uiTexts().text(QStringLiteral("playerReconnecting")); }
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
  row.setName(c->name);
  c->links.push_back({std::make_shared<const Channel>(row), nullptr});
  return c;
}

RecordingService *recordingService(ProviderScope *scope) {
  if (!scope) return nullptr;
  try {
    return scope->read(recordingServiceProvider).get();
  } catch (...) {
    logCurrentException();
    return nullptr;
  }
}

}  // namespace

// The page and its window as the input layer sees them.
class PlayerScreenController::Host : public PlayerInputHost {
 public:
  explicit Host(PlayerScreenController &owner) : owner_(owner) {}
  bool isTv() override {
    ProviderScope *scope = ProviderScope::root();
    if (!scope) return false;
    try {
      return scope->read(isTvProvider);
    } catch (...) {
      return false;
    }
  }
  bool pageHasFocus() override {
    QQuickItem *page = owner_.page_;
    return !page || !page->window() || page->window()->activeFocusItem() == page;
  }
  void focusPage() override { owner_.focusPage(); }
  void focusPlayButton() override {
    if (owner_.playButton_) owner_.playButton_->forceActiveFocus();
  }
  void setFullscreen(bool on) override {
    QQuickWindow *w = owner_.page_ ? owner_.page_->window() : nullptr;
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
  return parent.isValid() ? 0 : static_cast<int>(owner_.channelList().size());
}

QVariant ZapListModel::data(const QModelIndex &index, int role) const {
  const auto &list = owner_.channelList();
  if (!index.isValid() || index.row() >= static_cast<int>(list.size())) return {};
  const MergedChannel &c = *list[static_cast<std::size_t>(index.row())];
  switch (role) {
    case NumberRole: return index.row() + 1;
    case NameRole: return c.name;
    case LogoRole: return c.logo.value_or(QString());
    case PlayingRole: return index.row() == owner_.index();
    case ProgrammeRole:
    case ProgressRole: {
      const NowNext nn = owner_.nowNextAt(index.row());
      if (!nn.current) return role == ProgrammeRole ? QVariant(QString()) : QVariant(-1.0);
      if (role == ProgrammeRole) return nn.current->title;
      return programmeProgress(nn.current->start, nn.current->stop, QDateTime::currentDateTime());
    }
    default: return {};
  }
}

QHash<int, QByteArray> ZapListModel::roleNames() const {
  return {{NumberRole, "number"},       {NameRole, "name"},         {LogoRole, "logo"},
          {ProgrammeRole, "programme"}, {ProgressRole, "progress"}, {PlayingRole, "playing"}};
}

void ZapListModel::resetRows() {
  beginResetModel();
  endResetModel();
}

void ZapListModel::refresh() {
  const int n = rowCount();
  if (n > 0) emit dataChanged(QAbstractListModel::index(0), QAbstractListModel::index(n - 1));
}

PlayerScreenController::PlayerScreenController(QObject *parent)
    : QObject(parent),
      player_(new MpvPlayer(PlayerOptions{}, this)),
      zapModel_(*this),
      timers_(std::make_unique<QtTimerFactory>()),
      captions_(ProviderScope::root() ? std::unique_ptr<CaptionFollower>(
                                            std::make_unique<ScopeCaptionFollower>(*ProviderScope::root()))
                                      : std::make_unique<NoCaptions>()),
      texts_(std::make_unique<L10nTexts>()),
      host_(std::make_unique<Host>(*this)) {
  connect(player_, &MediaPlayer::tracksChanged, this, &PlayerScreenController::tracksChanged);
  connect(player_, &MediaPlayer::selectedTracksChanged, this, &PlayerScreenController::tracksChanged);
}

PlayerScreenController::~PlayerScreenController() {
  if (window_) window_->removeEventFilter(this);
  end();
}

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
  zapModel_.resetRows();
  emit channelsChanged();
  emit changed();
}

int PlayerScreenController::index() const { return playback_ ? playback_->index() : index_; }

void PlayerScreenController::setIndex(int index) {
  if (playback_ || index_ == index) return;
  index_ = index;
  emit changed();
}

void PlayerScreenController::setPage(QQuickItem *page) {
  if (page_ == page) return;
  if (page_) disconnect(page_, nullptr, this, nullptr);
  page_ = page;
  if (page_) connect(page_, &QQuickItem::windowChanged, this, [this] { watchWindow(); });
  watchWindow();
  emit pageChanged();
}

void PlayerScreenController::setPlayButton(QQuickItem *item) {
  if (playButton_ == item) return;
  playButton_ = item;
  emit pageChanged();
}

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
  if (!focus || (focus != page_ && !page_->isAncestorOf(focus))) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  if (!handleKey(key->key(), static_cast<int>(key->modifiers()), key->isAutoRepeat())) return false;
  key->accept();
  return true;
}

QObject *PlayerScreenController::mediaPlayer() const { return player_; }

const MergedChannelList &PlayerScreenController::channelList() const {
  return playback_ ? playback_->channels() : parsed_;
}

int PlayerScreenController::count() const { return static_cast<int>(channelList().size()); }

QVariantMap PlayerScreenController::currentChannel() const { return channelsIn_.value(index()).toMap(); }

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

int PlayerScreenController::zapInitialOffset() const { return solvane::zapInitialOffset(index()); }

bool PlayerScreenController::favorite() const {
  ProviderScope *scope = ProviderScope::root();
  if (!playback_ || !scope) return false;
  try {
    return scope->read(favoriteKeysProvider)->contains(playback_->channel().key);
  } catch (...) {
    return false;
  }
}

bool PlayerScreenController::recording() const {
  RecordingService *service = recordingService(ProviderScope::root());
  if (!playback_ || !service || !service->engine()) return false;
  return activeRecordingFor(service->engine()->jobs(), playback_->channel()).has_value();
}

int PlayerScreenController::sleepMinutes() const {
  if (!input_) return -1;
  const auto m = input_->sleepMinutes();
  return m ? *m : -1;
}

double PlayerScreenController::behindSeconds() const {
  return playback_ ? secondsOf(playback_->behind()) : 0;
}
double PlayerScreenController::windowSeconds() const {
  return playback_ ? secondsOf(playback_->window()) : 0;
}
QString PlayerScreenController::behindText() const {
  return formatBehind(playback_ ? playback_->behind() : Micros(0));
}
bool PlayerScreenController::behindLive() const {
  return playback_ && solvane::behindLive(playback_->behind());
}
bool PlayerScreenController::timeshiftBarShown() const {
  return playback_ && solvane::timeshiftBarShown(playback_->window());
}
bool PlayerScreenController::onDemand() const { return playback_ && player_->onDemand(); }
int PlayerScreenController::nowNextBottom() const { return solvane::nowNextBottom(timeshiftBarShown()); }

QString PlayerScreenController::nowTitle() const {
  return nowNext_.current ? nowNext_.current->title : QString();
}
QString PlayerScreenController::nowRange() const {
  if (!nowNext_.current) return {};
  return timeRangeText(uiTexts().language(), nowNext_.current->start, nowNext_.current->stop);
}
double PlayerScreenController::nowProgress() const {
  if (!nowNext_.current || nowNext_.current->start.secsTo(nowNext_.current->stop) < 1) return -1;
  return programmeProgress(nowNext_.current->start, nowNext_.current->stop, QDateTime::currentDateTime());
}
QString PlayerScreenController::nextTitle() const { return nowNext_.next ? nowNext_.next->title : QString(); }
QString PlayerScreenController::nextRange() const {
  if (!nowNext_.next) return {};
  return timeRangeText(uiTexts().language(), nowNext_.next->start, nowNext_.next->stop);
}
QString PlayerScreenController::nextStart() const {
  return nowNext_.next ? hmText(uiTexts().language(), nowNext_.next->start) : QString();
}

NowNext PlayerScreenController::nowNextAt(int i) const {
  ProviderScope *scope = ProviderScope::root();
  const auto &list = channelList();
  if (!scope || i < 0 || i >= static_cast<int>(list.size())) return {};
  return nowNextFor(*scope, *list[static_cast<std::size_t>(i)]);
}

void PlayerScreenController::readGuide() {
  nowNext_ = playback_ ? nowNextAt(playback_->index()) : NowNext{};
  emit guideChanged();
  zapModel_.refresh();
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
  input_ = std::make_unique<PlayerInput>(*playback_, *host_, *timers_, *texts_);
  connect(playback_.get(), &ChannelPlayback::changed, this, [this, shown = first]() mutable {
    // Another channel plays: its guide, and the zap list's playing row.
    if (playback_->index() != shown) {
      shown = playback_->index();
      readGuide();
    }
    emit changed();
  });
  connect(playback_.get(), &ChannelPlayback::controlsRequested, input_.get(), &PlayerInput::showControls);
  connect(playback_.get(), &ChannelPlayback::snackBarRequested, this,
          &PlayerScreenController::snackBarRequested);
  connect(playback_.get(), &ChannelPlayback::closeRequested, this, &PlayerScreenController::closeRequested);
  connect(input_.get(), &PlayerInput::changed, this, &PlayerScreenController::changed);
  try {
    subs_ = listenNowNext(*scope, [this] { readGuide(); });
    subs_.push_back(
        scope->listen(favoriteKeysProvider, [this](const auto &, const auto &) { emit changed(); }));
  } catch (...) {
    logCurrentException();
  }
  if (RecordingService *service = recordingService(scope); service && service->engine()) {
    jobsConnection_ =
        connect(service->engine(), &RecordingEngine::jobsChanged, this, &PlayerScreenController::changed);
  }
  playback_->start();
  // The controls show when the page opens and hide 4 s later.
  input_->showControls();
  readGuide();
  emit changed();
}

void PlayerScreenController::end() {
  subs_.clear();
  disconnect(jobsConnection_);
  if (input_) input_->end();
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

bool PlayerScreenController::handleKey(int key, int modifiers, bool autoRepeat) {
  return input_ && input_->handleKey(key, Qt::KeyboardModifiers(modifiers), autoRepeat);
}
void PlayerScreenController::tap() {
  if (input_) input_->tap();
}
void PlayerScreenController::doubleTap() {
  if (input_) input_->doubleTap();
}
void PlayerScreenController::dragEnded(double velocityY) {
  if (input_) input_->dragEnded(velocityY);
}
void PlayerScreenController::pointerMoved() {
  if (input_) input_->pointerMoved();
}
void PlayerScreenController::requestBack() {
  if (input_) {
    input_->requestBack();
  } else {
    emit closeRequested();
  }
}
void PlayerScreenController::focusPage() {
  if (!page_) return;
  // The focus of a focus scope goes back to the item inside it that had it
  // last, even a hidden one: that item lets go first.
  if (QQuickItem *inner = page_->scopedFocusItem()) inner->setFocus(false);
  page_->forceActiveFocus();
}

void PlayerScreenController::showControls() {
  if (input_) input_->showControls();
}
void PlayerScreenController::hideControls() {
  if (input_) input_->hideControls();
}
void PlayerScreenController::sheetOpened() {
  if (input_) input_->sheetOpened();
}
void PlayerScreenController::sheetClosed() {
  if (input_) input_->sheetClosed();
}
void PlayerScreenController::openZap() {
  if (input_) input_->openZap();
}
void PlayerScreenController::closeZap() {
  if (input_) input_->closeZap();
}
void PlayerScreenController::pickFromZap(int position) {
  if (input_) input_->pickFromZap(position);
}
void PlayerScreenController::playOrPause() {
  if (input_) input_->playOrPause();
}
void PlayerScreenController::pause() { player_->pause(); }
void PlayerScreenController::toggleMute() {
  if (!input_) return;
  input_->toggleMute();
  input_->showControls();
}
void PlayerScreenController::toggleFullscreen() {
  if (input_) input_->toggleFullscreen();
}

void PlayerScreenController::toggleFavorite() {
  ProviderScope *scope = ProviderScope::root();
  if (!playback_ || !scope) return;
  detach(solvane::toggleFavorite(*scope, playback_->channel()));
  if (input_) input_->showControls();
}

void PlayerScreenController::toggleRecording() {
  RecordingService *service = recordingService(ProviderScope::root());
  if (!playback_ || !service) return;
  const auto job =
      service->engine() ? activeRecordingFor(service->engine()->jobs(), playback_->channel()) : std::nullopt;
  if (job) {
    service->stop(job->id);
  } else {
    service->add(
        recordNowJob(playback_->channel(), *playback_->link().channel, QDateTime::currentDateTime()));
  }
  if (input_) input_->showControls();
  emit changed();
}

void PlayerScreenController::switchBy(int delta) {
  if (input_) input_->switchBy(delta);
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
double PlayerScreenController::zapPanelWidth(double screenWidth) const {
  return solvane::zapPanelWidth(screenWidth);
}

QVariantMap PlayerScreenController::sheet() const {
  QVariantMap out;
  if (!playback_) return out;
  const SheetContents contents = sheetContents(uiTexts(), playback_->channel().links, playback_->linkIndex(),
                                               player_->tracks(), player_->selectedTracks());
  QVariantList sections;
  for (const auto &s : contents.sections) {
    QVariantList options;
    for (const auto &o : s.options) {
      options.append(QVariantMap{{QStringLiteral("id"), o.id}, {QStringLiteral("label"), o.label}});
    }
    sections.append(QVariantMap{{QStringLiteral("kind"), static_cast<int>(s.kind)},
                                {QStringLiteral("title"), s.title},
                                {QStringLiteral("options"), options},
                                {QStringLiteral("selected"), s.selected}});
  }
  out.insert(QStringLiteral("noChoice"), contents.noChoice);
  out.insert(QStringLiteral("sections"), sections);
  out.insert(QStringLiteral("sleepMinutes"), sleepMinutes());
  out.insert(QStringLiteral("watchFromStart"),
             nowNext_.current && catchupLinkFor(playback_->channel(), nowNext_.current->start).has_value());
  return out;
}

void PlayerScreenController::chooseSheetOption(int kind, const QString &id) {
  if (!playback_) return;
  switch (static_cast<SheetSectionKind>(kind)) {
    case SheetSectionKind::link: playback_->selectLink(id.toInt()); return;
    case SheetSectionKind::video: player_->setTrack(TrackKind::video, id); break;
    case SheetSectionKind::audio: player_->setTrack(TrackKind::audio, id); break;
    case SheetSectionKind::subtitle: player_->setTrack(TrackKind::subtitle, id); break;
  }
  // The sheet reads again now and once more when the engine reports the
  // track it really took.
  emit tracksChanged();
}

void PlayerScreenController::setSleep(int minutes) {
  if (input_) input_->setSleep(minutes > 0 ? std::optional<int>(minutes) : std::nullopt);
}

void PlayerScreenController::watchFromStart() {
  if (!playback_ || !nowNext_.current) return;
  player_->pause();
  (void)playCatchup(playback_->channel(), *nowNext_.current);
}

}  // namespace solvane

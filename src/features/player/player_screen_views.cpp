#include "features/player/player_screen_views.h"

#include "components/l10n_bridge.h"
#include "core/detach.h"
#include "data/epg/catchup.h"
#include "domain/channels/channel_filter.h"
#include "domain/channels/group_names.h"
#include "domain/guide/catchup_player.h"
#include "domain/guide/recording_actions.h"
#include "domain/home/favorites.h"
#include "domain/player/player_overlays.h"
#include "domain/player/track_sheet.h"
#include "domain/recordings/recording_service.h"
#include "features/player/player_screen_controller.h"
#include "l10n/date_formats.h"
#include "media/mpv_player.h"

namespace solvane {

namespace {

const AppLocalizations &uiTexts() { return L10n::create(nullptr, nullptr)->localizations(); }

}  // namespace

// The stream.

QString PlayerPlayback::behindText() const { return formatBehind(timeshift_.behind); }
bool PlayerPlayback::behindLive() const { return solvane::behindLive(timeshift_.behind); }
bool PlayerPlayback::timeshiftBarShown() const { return solvane::timeshiftBarShown(timeshift_.window); }
int PlayerPlayback::nowNextBottom() const { return solvane::nowNextBottom(timeshiftBarShown()); }

void PlayerPlayback::refresh() {
  const ChannelPlayback *s = page_.session();
  Status status;
  status.playing = page_.player().playing();
  Timeshift timeshift;
  if (s) {
    status.started = s->started();
    status.buffering = s->buffering();
    status.failed = s->failed();
    status.searching = s->searching();
    status.locked = s->locked();
    status.notice = s->notice().value_or(QString());
    status.linkIndex = s->linkIndex();
    timeshift = {page_.player().onDemand(), s->behind(), s->window()};
  }
  if (status != status_) {
    status_ = std::move(status);
    emit changed();
  }
  if (timeshift != timeshift_) {
    timeshift_ = timeshift;
    emit timeshiftChanged();
  }
}

void PlayerPlayback::open() {
  if (ChannelPlayback *s = page_.session()) s->open();
}
void PlayerPlayback::retry() {
  if (ChannelPlayback *s = page_.session()) s->retry();
}
void PlayerPlayback::hideChannel() {
  if (ChannelPlayback *s = page_.session()) detach(s->hideBrokenChannel());
}
void PlayerPlayback::pause() { page_.player().pause(); }
void PlayerPlayback::goLive() {
  if (ChannelPlayback *s = page_.session()) s->goLive();
}
void PlayerPlayback::seekBy(double seconds) {
  if (ChannelPlayback *s = page_.session()) s->seekBy(microsFromSeconds(seconds));
}
void PlayerPlayback::seekBehind(double seconds) {
  if (ChannelPlayback *s = page_.session()) s->seekBehind(microsFromSeconds(seconds));
}
QString PlayerPlayback::clock(double seconds) const { return clockText(microsFromSeconds(seconds)); }

// The playing channel.

QString PlayerChannel::nowTitle() const { return nowNext_.current ? nowNext_.current->title : QString(); }
QString PlayerChannel::nowRange() const {
  if (!nowNext_.current) return {};
  return timeRangeText(uiTexts().language(), nowNext_.current->start, nowNext_.current->stop);
}
double PlayerChannel::nowProgress() const {
  if (!nowNext_.current || nowNext_.current->start.secsTo(nowNext_.current->stop) < 1) return -1;
  return programmeProgress(nowNext_.current->start, nowNext_.current->stop, QDateTime::currentDateTime());
}
QString PlayerChannel::nextTitle() const { return nowNext_.next ? nowNext_.next->title : QString(); }
QString PlayerChannel::nextRange() const {
  if (!nowNext_.next) return {};
  return timeRangeText(uiTexts().language(), nowNext_.next->start, nowNext_.next->stop);
}
QString PlayerChannel::nextStart() const {
  return nowNext_.next ? hmText(uiTexts().language(), nowNext_.next->start) : QString();
}

void PlayerChannel::setNowNext(NowNext nowNext) {
  nowNext_ = std::move(nowNext);
  emit guideChanged();
}

void PlayerChannel::refresh() {
  const ChannelPlayback *s = page_.session();
  Shown shown;
  shown.number = page_.index() + 1;
  shown.count = static_cast<int>(page_.channelList().size());
  bool favorite = false;
  bool recording = false;
  if (s) {
    const MergedChannel &c = s->channel();
    shown.name = c.name;
    shown.logo = c.logo.value_or(QString());
    if (c.groups) {
      QStringList names;
      for (const auto &g : groupsOf(c)) names << groupDisplayName(uiTexts(), g);
      shown.groupsLine = names.join(QStringLiteral(" · "));
    }
    favorite = page_.favoriteKeys() && page_.favoriteKeys()->contains(c.key);
    if (RecordingService *service = page_.recordingService(); service && service->engine())
      recording = activeRecordingFor(service->engine()->jobs(), c).has_value();
  }
  if (shown != shown_) {
    shown_ = std::move(shown);
    emit changed();
  }
  if (favorite != favorite_) {
    favorite_ = favorite;
    emit favoriteChanged();
  }
  if (recording != recording_) {
    recording_ = recording;
    emit recordingChanged();
  }
}

void PlayerChannel::toggleFavorite() {
  const ChannelPlayback *s = page_.session();
  if (!s || !page_.providerScope()) return;
  detach(solvane::toggleFavorite(*page_.providerScope(), s->channel()));
  if (PlayerInput *input = page_.inputLayer()) input->showControls();
}

void PlayerChannel::toggleRecording() {
  const ChannelPlayback *s = page_.session();
  RecordingService *service = page_.recordingService();
  if (!s || !service) return;
  const auto job =
      service->engine() ? activeRecordingFor(service->engine()->jobs(), s->channel()) : std::nullopt;
  if (job) {
    service->stop(job->id);
  } else {
    service->add(recordNowJob(s->channel(), *s->link().channel, QDateTime::currentDateTime()));
  }
  if (PlayerInput *input = page_.inputLayer()) input->showControls();
  refresh();
}

// What lies over the picture.

void PlayerOverlays::refresh() {
  Shown shown;
  if (const PlayerInput *input = page_.inputLayer())
    shown = {input->controlsVisible(), input->zapOpen(), input->bannerShown()};
  if (shown != shown_) {
    shown_ = shown;
    emit changed();
  }
}

void PlayerOverlays::showControls() {
  if (PlayerInput *input = page_.inputLayer()) input->showControls();
}
void PlayerOverlays::hideControls() {
  if (PlayerInput *input = page_.inputLayer()) input->hideControls();
}
void PlayerOverlays::sheetOpened() {
  if (PlayerInput *input = page_.inputLayer()) input->sheetOpened();
}
void PlayerOverlays::sheetClosed() {
  if (PlayerInput *input = page_.inputLayer()) input->sheetClosed();
}
void PlayerOverlays::openZap() {
  if (PlayerInput *input = page_.inputLayer()) input->openZap();
}
void PlayerOverlays::closeZap() {
  if (PlayerInput *input = page_.inputLayer()) input->closeZap();
}
void PlayerOverlays::pickFromZap(int position) {
  if (PlayerInput *input = page_.inputLayer()) input->pickFromZap(position);
}

// The settings sheet.

void PlayerTracks::refresh() {
  // Minutes left count down with the clock: read whenever the session moves.
  PlayerInput *input = page_.inputLayer();
  const auto minutes = input ? input->sleepMinutes() : std::nullopt;
  const int next = minutes ? *minutes : -1;
  if (next == sleepMinutes_) return;
  sleepMinutes_ = next;
  emit sleepChanged();
}

QVariantMap PlayerTracks::sheet() const {
  QVariantMap out;
  const ChannelPlayback *s = page_.session();
  if (!s) return out;
  const MpvPlayer &player = page_.player();
  const SheetContents contents =
      sheetContents(uiTexts(), s->channel().links, s->linkIndex(), player.tracks(), player.selectedTracks());
  QVariantList sections;
  for (const auto &section : contents.sections) {
    QVariantList options;
    for (const auto &o : section.options) {
      options.append(QVariantMap{{QStringLiteral("id"), o.id}, {QStringLiteral("label"), o.label}});
    }
    sections.append(QVariantMap{{QStringLiteral("kind"), static_cast<int>(section.kind)},
                                {QStringLiteral("title"), section.title},
                                {QStringLiteral("options"), options},
                                {QStringLiteral("selected"), section.selected}});
  }
  const NowNext &nowNext = page_.channel()->nowNext();
  out.insert(QStringLiteral("noChoice"), contents.noChoice);
  out.insert(QStringLiteral("sections"), sections);
  out.insert(QStringLiteral("sleepMinutes"), sleepMinutes());
  out.insert(QStringLiteral("watchFromStart"),
             nowNext.current && catchupLinkFor(s->channel(), nowNext.current->start).has_value());
  return out;
}

void PlayerTracks::chooseSheetOption(int kind, const QString &id) {
  ChannelPlayback *s = page_.session();
  if (!s) return;
  MpvPlayer &player = page_.player();
  switch (static_cast<SheetSectionKind>(kind)) {
    case SheetSectionKind::link: s->selectLink(id.toInt()); return;
    case SheetSectionKind::video: player.setTrack(TrackKind::video, id); break;
    case SheetSectionKind::audio: player.setTrack(TrackKind::audio, id); break;
    case SheetSectionKind::subtitle: player.setTrack(TrackKind::subtitle, id); break;
  }
  // The sheet reads again now and once more when the engine reports the
  // track it really took.
  emit tracksChanged();
}

void PlayerTracks::setSleep(int minutes) {
  if (PlayerInput *input = page_.inputLayer())
    input->setSleep(minutes > 0 ? std::optional<int>(minutes) : std::nullopt);
}

void PlayerTracks::watchFromStart() {
  const ChannelPlayback *s = page_.session();
  const NowNext &nowNext = page_.channel()->nowNext();
  if (!s || !nowNext.current) return;
  page_.player().pause();
  (void)playCatchup(s->channel(), *nowNext.current);
}

// Keys and gestures.

void PlayerInputLayer::refresh() {
  Shown shown;
  if (const PlayerInput *input = page_.inputLayer()) shown = {input->muted(), input->fullscreen()};
  if (shown != shown_) {
    shown_ = shown;
    emit changed();
  }
}

bool PlayerInputLayer::handleKey(int key, int modifiers, bool autoRepeat) {
  PlayerInput *input = page_.inputLayer();
  return input && input->handleKey(key, Qt::KeyboardModifiers(modifiers), autoRepeat);
}
void PlayerInputLayer::tap() {
  if (PlayerInput *input = page_.inputLayer()) input->tap();
}
void PlayerInputLayer::doubleTap() {
  if (PlayerInput *input = page_.inputLayer()) input->doubleTap();
}
void PlayerInputLayer::dragEnded(double velocityY) {
  if (PlayerInput *input = page_.inputLayer()) input->dragEnded(velocityY);
}
void PlayerInputLayer::pointerMoved() {
  if (PlayerInput *input = page_.inputLayer()) input->pointerMoved();
}
void PlayerInputLayer::requestBack() {
  if (PlayerInput *input = page_.inputLayer()) {
    input->requestBack();
  } else {
    emit page_.closeRequested();
  }
}
void PlayerInputLayer::playOrPause() {
  if (PlayerInput *input = page_.inputLayer()) input->playOrPause();
}
void PlayerInputLayer::toggleMute() {
  PlayerInput *input = page_.inputLayer();
  if (!input) return;
  input->toggleMute();
  input->showControls();
}
void PlayerInputLayer::toggleFullscreen() {
  if (PlayerInput *input = page_.inputLayer()) input->toggleFullscreen();
}
void PlayerInputLayer::switchBy(int delta) {
  if (PlayerInput *input = page_.inputLayer()) input->switchBy(delta);
}

}  // namespace solvane

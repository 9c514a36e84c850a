/*
 * Passes state from the playback session and input layer out to QML, and commands from QML back to
 * them. The attach() calls store plain, non-owning pointers, so the session's objects must outlive
 * their use here. Where a view mirrors a published value, attach() subscribes to its change signal
 * and also takes the current value, and a comparison drops repeats before QML is notified. Until
 * attach() runs the pointers are null, and commands that need them do nothing.
 */
#include "features/player/player_screen_views.h"

#include "components/l10n_bridge.h"
#include "core/detach.h"
#include "data/epg/catchup.h"
#include "domain/guide/catchup_player.h"
#include "domain/guide/recording_actions.h"
#include "domain/home/favorites.h"
#include "domain/player/track_sheet.h"
#include "domain/recordings/recording_service.h"
#include "features/player/player_screen_controller.h"

namespace solvane {

namespace {

const AppLocalizations &uiTexts() { return L10n::create(nullptr, nullptr)->localizations(); }

}  // namespace

// The stream.

void PlayerPlayback::attach(ChannelPlayback &session) {
  session_ = &session;
  connect(&session, &ChannelPlayback::statusChanged, this, &PlayerPlayback::show);
  // The signal reports only later changes, so the present status is taken by hand. Without this,
  // QML would keep a default status until the session next moved.
  show(session.status());
}

void PlayerPlayback::show(const PlaybackStatus &status) {
  // Bindings are re-evaluated on each notify, so an equal status must stop here.
  if (status == status_) return;
  status_ = status;
  emit statusChanged();
}

void PlayerPlayback::open() {
  if (session_) session_->open();
}
void PlayerPlayback::retry() {
  if (session_) session_->retry();
}
void PlayerPlayback::hideChannel() {
  if (session_) detach(session_->hideBrokenChannel());
}
// Goes straight to the player instead of the session, so it also works before attach().
void PlayerPlayback::pause() { player_.pause(); }
void PlayerPlayback::goLive() {
  if (session_) session_->goLive();
}
void PlayerPlayback::seekBy(double seconds) {
  // QML counts in seconds and the session in microseconds: 1.5 becomes 1,500,000.
  if (session_) session_->seekBy(microsFromSeconds(seconds));
}
void PlayerPlayback::seekBehind(double seconds) {
  if (session_) session_->seekBehind(microsFromSeconds(seconds));
}
QString PlayerPlayback::clock(double seconds) const { return clockText(microsFromSeconds(seconds)); }

// The playing channel.

void PlayerChannel::attach(ChannelPlayback &session, PlayerInput &input, ProviderScope &scope,
                           RecordingService *recordings) {
  // All these pointers are set together, so the toggles test session_ alone and then use input_
  // and scope_ freely. Only recordings_ needs its own test, as it may be null.
  session_ = &session;
  input_ = &input;
  scope_ = &scope;
  recordings_ = recordings;
}

void PlayerChannel::show(const PlayingChannel &info) {
  if (info == info_) return;
  info_ = info;
  emit changed();
}

void PlayerChannel::toggleFavorite() {
  if (!session_) return;
  detach(solvane::toggleFavorite(*scope_, session_->channel()));
  input_->overlays().showControls();
}

void PlayerChannel::toggleRecording() {
  if (!session_ || !recordings_) return;
  const MergedChannel &channel = session_->channel();
  // Without an engine there are no jobs to search, so no active recording is found and the toggle
  // takes the add branch.
  const auto job =
      recordings_->engine() ? activeRecordingFor(recordings_->engine()->jobs(), channel) : std::nullopt;
  if (job) {
    recordings_->stop(job->id);
  } else {
    // The job is built from the merged channel plus the channel of the link playing now, starting
    // at the current time.
    recordings_->add(recordNowJob(channel, *session_->link().channel, QDateTime::currentDateTime()));
  }
  input_->overlays().showControls();
  emit recordingToggled();
}

// What lies over the picture.

void PlayerOverlays::attach(PlayerInput &input) {
  input_ = &input;
  // One handler serves both the signal and the first call below, so the initial state passes the
  // same equality test as later ones.
  const auto show = [this](const OverlayState &state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged();
  };
  connect(&input.overlays(), &PlayerOverlayRules::stateChanged, this, show);
  show(input.overlays().state());
}

void PlayerOverlays::showControls() {
  if (input_) input_->overlays().showControls();
}
void PlayerOverlays::hideControls() {
  if (input_) input_->overlays().hideControls();
}
void PlayerOverlays::sheetOpened() {
  if (input_) input_->overlays().sheetOpened();
}
void PlayerOverlays::sheetClosed() {
  if (input_) input_->overlays().sheetClosed();
}
void PlayerOverlays::openZap() {
  if (input_) input_->overlays().openZap();
}
void PlayerOverlays::closeZap() {
  if (input_) input_->overlays().closeZap();
}
void PlayerOverlays::pickFromZap(int position) {
  if (input_) input_->pickFromZap(position);
}

// The settings sheet.

void PlayerTracks::attach(ChannelPlayback &session, PlayerInput &input, ProviderScope &scope) {
  session_ = &session;
  input_ = &input;
  scope_ = &scope;
}

void PlayerTracks::refresh() {
  const auto minutes = input_ ? input_->sleepMinutes() : std::nullopt;
  // No timer maps to -1, the same value the field starts with, so refreshing without a timer emits
  // nothing. With one, going from 20 to 19 minutes emits once, and further refreshes within minute
  // 19 stay silent.
  const int next = minutes ? *minutes : -1;
  if (next == sleepMinutes_) return;
  sleepMinutes_ = next;
  emit sleepChanged();
}

QVariantMap PlayerTracks::sheet() const {
  QVariantMap out;
  // Before attach() the map is empty, without even the noChoice key.
  if (!session_) return out;
  const SheetContents contents = sheetContents(uiTexts(), session_->channel().links, session_->linkIndex(),
                                               player_.tracks(), player_.selectedTracks());
  QVariantList sections;
  for (const auto &section : contents.sections) {
    QVariantList options;
    for (const auto &o : section.options) {
      options.append(QVariantMap{{QStringLiteral("id"), o.id}, {QStringLiteral("label"), o.label}});
    }
    // The kind travels as a plain integer, which chooseSheetOption() casts back to the enum, so
    // both sides depend on the enum's numbering.
    sections.append(QVariantMap{{QStringLiteral("kind"), static_cast<int>(section.kind)},
                                {QStringLiteral("title"), section.title},
                                {QStringLiteral("options"), options},
                                {QStringLiteral("selected"), section.selected}});
  }
  out.insert(QStringLiteral("noChoice"), contents.noChoice);
  out.insert(QStringLiteral("sections"), sections);
  out.insert(QStringLiteral("sleepMinutes"), sleepMinutes());
  // Offered only when a programme is known and a catch-up link exists for its start on this
  // channel.
  out.insert(QStringLiteral("watchFromStart"),
             programme_ && catchupLinkFor(session_->channel(), programme_->start).has_value());
  return out;
}

void PlayerTracks::chooseSheetOption(int kind, const QString &id) {
  if (!session_) return;
  switch (static_cast<SheetSectionKind>(kind)) {
    // A link's id is its index as text, so "2" selects link 2. This case returns early because the
    // signal below concerns track choices only.
    case SheetSectionKind::link: session_->selectLink(id.toInt()); return;
    case SheetSectionKind::video: player_.setTrack(TrackKind::video, id); break;
    case SheetSectionKind::audio: player_.setTrack(TrackKind::audio, id); break;
    case SheetSectionKind::subtitle: player_.setTrack(TrackKind::subtitle, id); break;
  }
  // The sheet reads again now and once more when the engine reports the
  // track it really took.
  emit tracksChanged();
}

void PlayerTracks::setSleep(int minutes) {
  // Zero and negative values both become "no timer"; 30 is passed on as 30.
  if (input_) input_->setSleep(minutes > 0 ? std::optional<int>(minutes) : std::nullopt);
}

void PlayerTracks::watchFromStart() {
  if (!session_ || !programme_ || !scope_) return;
  // The live stream is paused before catch-up playback is launched, so the two don't play over
  // each other.
  player_.pause();
  (void)playCatchup(*scope_, session_->channel(), *programme_);
}

// Keys and gestures.

void PlayerInputLayer::attach(PlayerInput &input) {
  input_ = &input;
  const auto show = [this](const InputState &state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged();
  };
  connect(&input, &PlayerInput::stateChanged, this, show);
  show(input.state());
}

bool PlayerInputLayer::handleKey(int key, int modifiers, bool autoRepeat) {
  // Returns false before attach(), leaving the key unhandled for others.
  return input_ && input_->handleKey(key, Qt::KeyboardModifiers(modifiers), autoRepeat);
}
void PlayerInputLayer::tap() {
  if (input_) input_->tap();
}
void PlayerInputLayer::doubleTap() {
  if (input_) input_->doubleTap();
}
void PlayerInputLayer::dragEnded(double velocityY) {
  if (input_) input_->dragEnded(velocityY);
}
void PlayerInputLayer::pointerMoved() {
  if (input_) input_->pointerMoved();
}
void PlayerInputLayer::requestBack() {
  if (input_) {
    input_->requestBack();
  } else {
    // Leaving must work even before the session starts, so the page is asked to close directly.
    emit page_.closeRequested();
  }
}
void PlayerInputLayer::playOrPause() {
  if (input_) input_->playOrPause();
}
void PlayerInputLayer::toggleMute() {
  if (!input_) return;
  input_->toggleMute();
  // The controls are brought up after the mute state has changed.
  input_->overlays().showControls();
}
void PlayerInputLayer::toggleFullscreen() {
  if (input_) input_->toggleFullscreen();
}
void PlayerInputLayer::switchBy(int delta) {
  if (input_) input_->switchBy(delta);
}

}  // namespace solvane

/*
 * Turns keys, flings, pointer moves and typed channel numbers into calls on the playback, the
 * overlays and the host page. A key press goes down a fixed chain in handleKey: the open channel
 * list, the list's own keys, digits, a focused control, then the page's shortcuts. A false result
 * leaves the key to the focus system. Channel changes from keys, flings, digits and the list all
 * meet in switchBy, and mute and fullscreen changes made by the user go through setState, which
 * emits the signals.
 */
#include "domain/player/player_input.h"

#include <cmath>

namespace solvane {

int digitOf(int key) {
  // Qt gives the keypad digits the same codes, with the keypad modifier.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
  return -1;
}

int sleepMinutesLeft(const QDateTime &deadline, const QDateTime &now) {
  const qint64 seconds = now.secsTo(deadline);
  // Time left is rounded up, so 61 seconds give 2 and 1 second gives 1. Past the deadline the
  // division truncates towards zero: -59 gives 0 and -60 gives -1, which adding 59 would turn into
  // 0.
  if (seconds <= 0) return static_cast<int>(seconds / 60);
  return static_cast<int>((seconds + 59) / 60);
}

PlayerInput::PlayerInput(ChannelPlayback &playback, PlayerInputHost &host, TimerFactory &timers,
                         const PlaybackTexts &texts, QObject *parent)
    : QObject(parent),
      playback_(playback),
      host_(host),
      texts_(texts),
      overlays_(timers, {[this] { return active(); }, [this] { host_.focusPage(); }}),
      digitTimer_(timers.oneShot()),
      sleepTimer_(timers.oneShot()) {}

// The host must still be alive here, since end() may call it to leave fullscreen.
PlayerInput::~PlayerInput() { end(); }

void PlayerInput::end() {
  if (ended_) return;
  ended_ = true;
  overlays_.end();
  digitTimer_->cancel();
  sleepTimer_->cancel();
  // The flag is set directly, not through setState, so no signal goes out during the end step.
  if (state_.fullscreen) {
    state_.fullscreen = false;
    host_.setFullscreen(false);
  }
}

bool PlayerInput::handleKey(int key, Qt::KeyboardModifiers, bool autoRepeat) {
  // A held key acts once: keeping Down pressed moves one channel, not a run of them.
  if (autoRepeat || ended_) return false;
  if (overlays_.zapOpen()) {
    if (key == Qt::Key_C) {
      overlays_.closeZap();
      return true;
    }
    return false;  // the list and focus traversal take it
  }
  if (key == Qt::Key_C || key == Qt::Key_Guide) {
    overlays_.openZap();
    return true;
  }
  if (const int digit = digitOf(key); digit >= 0) {
    typeDigit(digit);
    return true;
  }
  // Focus is on a control here. Enter and the arrows go to it, while other keys, such as Space or
  // Page Up, still reach the shortcuts below.
  if (overlays_.controlsVisible() && !host_.pageHasFocus()) {
    overlays_.scheduleHide();
    switch (key) {
      case Qt::Key_Select:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right: return false;  // the focused control and focus traversal
      default: break;
    }
  }
  switch (key) {
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Over the error view the first press is its "Try again".
      if (errorShown()) playback_.retry();
      overlays_.showControls();
      host_.focusPlayButton();
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // The Tab chain runs through the controls: shown, it walks them;
      // from the page it shows them and starts on play.
      if (overlays_.controlsVisible() && !host_.pageHasFocus()) return false;
      overlays_.showControls();
      host_.focusPlayButton();
      return true;
    case Qt::Key_Space:
    case Qt::Key_K: playOrPause(); return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_ChannelUp: switchBy(-1); return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_ChannelDown: switchBy(+1); return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (host_.isTv()) {
        overlays_.openZap();
      } else {
        playback_.seekBy(std::chrono::seconds(key == Qt::Key_Left ? -10 : 10));
        overlays_.showControls();
      }
      return true;
    case Qt::Key_L:
      playback_.goLive();
      overlays_.showControls();
      return true;
    case Qt::Key_F:
      toggleFullscreen();
      overlays_.showControls();
      return true;
    case Qt::Key_M:
      toggleMute();
      overlays_.showControls();
      return true;
    case Qt::Key_Escape: {
      // In fullscreen, Escape only leaves fullscreen; the page stays open.
      if (state_.fullscreen) {
        toggleFullscreen();
        overlays_.showControls();
        return true;
      }
      // The decision is taken on the state before the controls show, its
      // reaction after: a blocked back ends as the back rules say.
      const bool allowed = backAllowed();
      overlays_.showControls();
      if (allowed) {
        host_.closePage();
      } else if (overlays_.zapOpen()) {
        overlays_.closeZap();
      } else {
        overlays_.hideControls();
      }
      return true;
    }
    case Qt::Key_Back: requestBack(); return true;
    default: return false;
  }
}

// An open list blocks back everywhere, visible controls only on a TV. There, the first Back hides
// the controls and the next one closes the page.
bool PlayerInput::backAllowed() {
  return !overlays_.zapOpen() && (!host_.isTv() || !overlays_.controlsVisible());
}

void PlayerInput::requestBack() {
  if (ended_) return;
  if (backAllowed()) {
    host_.closePage();
  } else if (overlays_.zapOpen()) {
    overlays_.closeZap();
  } else {
    overlays_.hideControls();
  }
}

// Upward velocity is negative, so a fast upward fling goes to the next channel. A speed at or
// below the threshold does nothing.
void PlayerInput::dragEnded(double velocityY) {
  if (velocityY < -kFlingVelocity) {
    switchBy(+1);
  } else if (velocityY > kFlingVelocity) {
    switchBy(-1);
  }
}

void PlayerInput::pointerMoved() {
  if (!overlays_.controlsVisible()) overlays_.showControls();
}

void PlayerInput::switchBy(int delta) {
  if (!active() || playback_.channels().size() < 2) return;
  playback_.switchBy(delta);
  // Must follow the switch, since channel() then names the new channel.
  overlays_.showBanner(playback_.channel().name);
  emit changed();
}

void PlayerInput::typeDigit(int digit) {
  if (!active()) return;
  digitTimer_->cancel();
  digits_ += QString::number(digit);
  // The newest digits win: with a limit of 3, typing 1234 would leave 234.
  if (digits_.size() > kMaxDigits) digits_ = digits_.right(kMaxDigits);
  playback_.showNotice(QStringLiteral("▸ ") + digits_);
  // Each digit restarts the wait, so the number is taken only after a pause in typing.
  digitTimer_->arm(kDigitTime, [this] { commitDigits(); });
  emit changed();
}

void PlayerInput::commitDigits() {
  bool ok = false;
  int n = digits_.toInt(&ok);
  if (!ok) n = 0;
  digits_.clear();
  const int count = static_cast<int>(playback_.channels().size());
  if (active() && n >= 1 && n <= count) {
    // Typed numbers count from 1, indexes from 0. Typing 5 at index 2 gives a delta of 5 - 1 - 2 =
    // 2, which leads to index 4.
    switchBy(n - 1 - playback_.index());
  }
  emit changed();
}

void PlayerInput::toggleMute() {
  if (ended_) return;
  // Comes before the volume call, which reads the new muted value.
  setState({!state_.muted, state_.fullscreen});
  playback_.player().setVolume(state_.muted ? 0 : 100);
}

void PlayerInput::toggleFullscreen() {
  if (ended_) return;
  setState({state_.muted, !state_.fullscreen});
  host_.setFullscreen(state_.fullscreen);
}

void PlayerInput::playOrPause() {
  if (ended_) return;
  // The engine let go of a stream at its end: Play starts it from the beginning.
  if (playback_.finished()) {
    playback_.replayFrom(Micros(0));
  } else {
    playback_.player().playOrPause();
  }
  overlays_.showControls();
}

void PlayerInput::pickFromZap(int position) {
  overlays_.closeZap();
  if (position != playback_.index()) switchBy(position - playback_.index());
}

void PlayerInput::setSleep(std::optional<int> minutes) {
  if (ended_) return;
  // Cancelled first, so a new choice replaces the running one and an empty choice turns sleep off.
  sleepTimer_->cancel();
  if (!minutes) {
    sleepAt_.reset();
    emit changed();
    return;
  }
  sleepAt_ = host_.now().addSecs(static_cast<qint64>(*minutes) * 60);
  emit changed();
  playback_.showNotice(texts_.sleepNotice(*minutes));
  // The pause happens even when the page is not active; only the back request depends on that.
  sleepTimer_->arm(std::chrono::minutes(*minutes), [this] {
    playback_.player().pause();
    if (active()) requestBack();
  });
}

void PlayerInput::setState(InputState next) {
  if (next == state_) return;
  // Stored before the signals, so their receivers read the new state.
  state_ = next;
  emit changed();
  emit stateChanged(state_);
}

std::optional<int> PlayerInput::sleepMinutes() {
  if (!sleepAt_) return std::nullopt;
  return sleepMinutesLeft(*sleepAt_, host_.now());
}

}  // namespace solvane

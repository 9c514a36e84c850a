#pragma once

// The live player's input layer: the page's key handler, back rules,
// gestures, channel switching (step, typed number, zap list), mute, full
// screen and the sleep timer. It acts through ChannelPlayback and the
// overlays' rules (player_overlays.h), and asks the page (PlayerInputHost)
// for focus, the window and closing.

#include "domain/player/channel_playback.h"
#include "domain/player/playback_timers.h"
#include "domain/player/player_overlays.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane {

inline constexpr std::chrono::milliseconds kDigitTime{1'500};
inline constexpr double kFlingVelocity = 250;  // logical pixels per second
inline constexpr int kMaxDigits = 4;

// What the input layer needs of the page and its window.
class PlayerInputHost {
 public:
  virtual ~PlayerInputHost() = default;
  [[nodiscard]] virtual bool isTv() = 0;
  // Whether the page's own focus node holds the focus (no control has it).
  [[nodiscard]] virtual bool pageHasFocus() = 0;
  virtual void focusPage() = 0;
  virtual void focusPlayButton() = 0;
  // The window's native full screen; a failure is ignored.
  virtual void setFullscreen(bool on) = 0;
  // The back rules allowed the page to close.
  virtual void closePage() = 0;
  [[nodiscard]] virtual QDateTime now() { return QDateTime::currentDateTime(); }
};

// The digit of a main-row or keypad digit key, else -1.
[[nodiscard]] int digitOf(int key);

// Whole seconds until `deadline` divided by 60, rounded up (a passed
// deadline gives 0 or less).
[[nodiscard]] int sleepMinutesLeft(const QDateTime &deadline, const QDateTime &now);

// Mute and full screen, as one value.
class InputState {
  Q_GADGET
  Q_PROPERTY(bool muted MEMBER muted CONSTANT)
  Q_PROPERTY(bool fullscreen MEMBER fullscreen CONSTANT)

 public:
  bool muted = false;
  bool fullscreen = false;

  bool operator==(const InputState &) const = default;
};

class PlayerInput : public QObject {
  Q_OBJECT

 public:
  PlayerInput(ChannelPlayback &playback, PlayerInputHost &host, TimerFactory &timers,
              const PlaybackTexts &texts, QObject *parent = nullptr);
  ~PlayerInput() override;

  // Key-down events; true when handled. Repeats are never handled.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

  // Back from the controls' back button, Escape or the system.
  void requestBack();
  [[nodiscard]] bool backAllowed();

  // Gestures.
  void tap() { overlays_.toggleControls(); }
  void doubleTap() { toggleFullscreen(); }
  void dragEnded(double velocityY);
  void pointerMoved();

  void switchBy(int delta);
  void typeDigit(int digit);

  void toggleMute();
  void toggleFullscreen();
  void playOrPause();

  void pickFromZap(int position);

  // None switches the sleep timer off.
  void setSleep(std::optional<int> minutes);

  // The end step: timers stop, full screen is left. Nothing acts afterwards.
  void end();

  [[nodiscard]] PlayerOverlayRules &overlays() { return overlays_; }
  [[nodiscard]] const PlayerOverlayRules &overlays() const { return overlays_; }
  [[nodiscard]] bool muted() const { return state_.muted; }
  [[nodiscard]] bool fullscreen() const { return state_.fullscreen; }
  [[nodiscard]] const InputState &state() const { return state_; }
  [[nodiscard]] const QString &digits() const { return digits_; }
  [[nodiscard]] const std::optional<QDateTime> &sleepAt() const { return sleepAt_; }
  [[nodiscard]] std::optional<int> sleepMinutes();

 signals:
  void changed();
  // Only with a state that differs from the last one.
  void stateChanged(const solvane::InputState &state);

 private:
  void commitDigits();
  void setState(InputState next);
  [[nodiscard]] bool active() const { return !ended_ && playback_.isOpen(); }
  [[nodiscard]] bool errorShown() const {
    return active() && playback_.failed() && !playback_.searching() && !playback_.locked();
  }

  ChannelPlayback &playback_;
  PlayerInputHost &host_;
  const PlaybackTexts &texts_;
  bool ended_ = false;

  PlayerOverlayRules overlays_;
  InputState state_;
  QString digits_;
  std::optional<QDateTime> sleepAt_;

  std::unique_ptr<PlaybackTimer> digitTimer_;
  std::unique_ptr<PlaybackTimer> sleepTimer_;
};

}  // namespace solvane

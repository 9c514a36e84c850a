#pragma once

// The live player's input layer: the page's key handler, back rules,
// gestures, channel switching (step, typed number, zap list), the controls'
// visibility with its auto-hide, the channel banner, mute, full screen and
// the sleep timer. It acts through ChannelPlayback and asks the page
// (PlayerInputHost) for focus, the window and closing.

#include "domain/player/channel_playback.h"
#include "domain/player/playback_timers.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane {

inline constexpr std::chrono::milliseconds kControlsHideTime{4'000};
inline constexpr std::chrono::milliseconds kBannerTime{4'000};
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
  void tap() { toggleControls(); }
  void doubleTap() { toggleFullscreen(); }
  void dragEnded(double velocityY);
  void pointerMoved();

  void switchBy(int delta);
  void typeDigit(int digit);

  void showControls();
  void scheduleHide();
  void hideControls();
  void toggleControls();
  // A sheet over the page (settings, captions): no auto-hide while it is
  // open, a fresh 4 s once it closed.
  void sheetOpened();
  void sheetClosed();

  void toggleMute();
  void toggleFullscreen();
  void playOrPause();

  void openZap();
  void closeZap();
  void pickFromZap(int position);

  // None switches the sleep timer off.
  void setSleep(std::optional<int> minutes);

  // The end step: timers stop, full screen is left. Nothing acts afterwards.
  void end();

  [[nodiscard]] bool controlsVisible() const { return controlsVisible_; }
  [[nodiscard]] bool zapOpen() const { return zapOpen_; }
  [[nodiscard]] const std::optional<QString> &bannerName() const { return bannerName_; }
  [[nodiscard]] bool bannerShown() const { return bannerName_ && !controlsVisible_ && !zapOpen_; }
  [[nodiscard]] bool muted() const { return muted_; }
  [[nodiscard]] bool fullscreen() const { return fullscreen_; }
  [[nodiscard]] const QString &digits() const { return digits_; }
  [[nodiscard]] const std::optional<QDateTime> &sleepAt() const { return sleepAt_; }
  [[nodiscard]] std::optional<int> sleepMinutes();

 signals:
  void changed();

 private:
  void commitDigits();
  [[nodiscard]] bool active() const { return !ended_ && playback_.isOpen(); }

  ChannelPlayback &playback_;
  PlayerInputHost &host_;
  const PlaybackTexts &texts_;
  bool ended_ = false;

  bool controlsVisible_ = true;
  bool zapOpen_ = false;
  std::optional<QString> bannerName_;
  bool muted_ = false;
  bool fullscreen_ = false;
  QString digits_;
  std::optional<QDateTime> sleepAt_;

  std::unique_ptr<PlaybackTimer> hideTimer_;
  std::unique_ptr<PlaybackTimer> bannerTimer_;
  std::unique_ptr<PlaybackTimer> digitTimer_;
  std::unique_ptr<PlaybackTimer> sleepTimer_;
};

}  // namespace solvane

#pragma once

// What lies over the player's picture and when: the controls with their
// auto-hide, the zap list, the channel banner after a switch; and the layout
// rules of the overlays that depend on state: the zap list's size and first
// scroll offset, programme progress, and when the timeshift indicators show.

#include "domain/player/playback_timers.h"
#include "domain/player/timeshift.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace solvane {

inline constexpr std::chrono::milliseconds kControlsHideTime{4'000};
inline constexpr std::chrono::milliseconds kBannerTime{4'000};

inline constexpr int kZapRowHeight = 68;
inline constexpr double kZapPanelWidth = 400;
inline constexpr double kZapNarrowScreen = 600;
inline constexpr double kZapNarrowShare = 0.86;

// The playing channel sits in the fourth row when the list opens.
[[nodiscard]] inline int zapInitialOffset(int currentIndex) {
  return std::max(0, (currentIndex - 3) * kZapRowHeight);
}

[[nodiscard]] inline double zapPanelWidth(double screenWidth) {
  return screenWidth >= kZapNarrowScreen ? kZapPanelWidth : screenWidth * kZapNarrowShare;
}

// Share of a programme run at `now`, 0..1; 0 for one shorter than a second.
[[nodiscard]] inline double programmeProgress(const QDateTime &start, const QDateTime &stop,
                                              const QDateTime &now) {
  const qint64 total = start.secsTo(stop);
  if (total < 1) return 0;
  return std::clamp(static_cast<double>(start.secsTo(now)) / static_cast<double>(total), 0.0, 1.0);
}

// From 3 whole seconds behind the live edge the live tag becomes the
// back-to-live chip and the forward button works.
[[nodiscard]] inline bool behindLive(Micros behind) { return wholeSeconds(behind) >= 3; }
// The timeshift bar needs a window of 20 whole seconds.
[[nodiscard]] inline bool timeshiftBarShown(Micros window) { return wholeSeconds(window) >= 20; }
// The now-and-next panel sits above the timeshift bar when it shows.
[[nodiscard]] inline int nowNextBottom(bool barShown) { return barShown ? 104 : 64; }

// Which overlays show, as one value. The zap list and the controls never
// show together; the banner shows only over a clear picture.
class OverlayState {
  Q_GADGET
  Q_PROPERTY(bool controlsVisible MEMBER controlsVisible CONSTANT)
  Q_PROPERTY(bool zapOpen MEMBER zapOpen CONSTANT)
  Q_PROPERTY(bool bannerShown MEMBER bannerShown CONSTANT)

 public:
  bool controlsVisible = true;
  bool zapOpen = false;
  bool bannerShown = false;

  bool operator==(const OverlayState &) const = default;
};

class PlayerOverlayRules : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    // Whether the session still plays: the timers act only then.
    std::function<bool()> active;
    // The page takes the focus back from a control that goes away.
    std::function<void()> focusPage;
  };

  PlayerOverlayRules(TimerFactory &timers, Hooks hooks, QObject *parent = nullptr);

  void showControls();
  // Restarts the controls' 4 s.
  void scheduleHide();
  void hideControls();
  // A tap: hides without taking the focus back.
  void toggleControls();
  // A sheet over the page (settings, captions): no auto-hide while it is
  // open, a fresh 4 s once it closed.
  void sheetOpened();
  void sheetClosed();
  void openZap();
  void closeZap();
  // Another channel plays: its banner for 4 s.
  void showBanner(const QString &name);
  // Timers stop; nothing shows anew afterwards.
  void end();

  [[nodiscard]] bool controlsVisible() const { return controlsVisible_; }
  [[nodiscard]] bool zapOpen() const { return zapOpen_; }
  [[nodiscard]] const std::optional<QString> &bannerName() const { return bannerName_; }
  [[nodiscard]] bool bannerShown() const { return bannerName_ && !controlsVisible_ && !zapOpen_; }
  // The last published state.
  [[nodiscard]] const OverlayState &state() const { return state_; }

 signals:
  // Only with a state that differs from the last one.
  void stateChanged(const solvane::OverlayState &state);

 private:
  void publish();

  Hooks hooks_;
  bool ended_ = false;
  bool controlsVisible_ = true;
  bool zapOpen_ = false;
  std::optional<QString> bannerName_;
  OverlayState state_;
  std::unique_ptr<PlaybackTimer> hideTimer_;
  std::unique_ptr<PlaybackTimer> bannerTimer_;
};

}  // namespace solvane

#pragma once

// What the player page shows of the stream, as one value: ChannelPlayback
// publishes a new one when a field changed, never an equal one.

#include "domain/player/player_overlays.h"
#include "domain/player/timeshift.h"

#include <QObject>
#include <QString>

namespace solvane {

class PlaybackStatus {
  Q_GADGET
  Q_PROPERTY(bool started MEMBER started CONSTANT)
  Q_PROPERTY(bool buffering MEMBER buffering CONSTANT)
  Q_PROPERTY(bool failed MEMBER failed CONSTANT)
  Q_PROPERTY(bool searching MEMBER searching CONSTANT)
  Q_PROPERTY(bool locked MEMBER locked CONSTANT)
  Q_PROPERTY(QString notice MEMBER notice CONSTANT)
  Q_PROPERTY(int linkIndex MEMBER linkIndex CONSTANT)
  Q_PROPERTY(bool playing MEMBER playing CONSTANT)
  // An on-demand stream: no live badge; the bar shows the position (window
  // minus behind) and the length (window) and seeks in them.
  Q_PROPERTY(bool onDemand MEMBER onDemand CONSTANT)
  Q_PROPERTY(double behindSeconds READ behindSeconds CONSTANT)
  Q_PROPERTY(double windowSeconds READ windowSeconds CONSTANT)
  Q_PROPERTY(QString behindText READ behindText CONSTANT)
  Q_PROPERTY(bool behindLive READ isBehindLive CONSTANT)
  // At the live edge of a live stream: the red tag.
  Q_PROPERTY(bool live READ live CONSTANT)
  Q_PROPERTY(bool timeshiftBarShown READ isTimeshiftBarShown CONSTANT)
  Q_PROPERTY(int nowNextBottom READ nowNextOffset CONSTANT)

 public:
  bool started = false;
  bool buffering = true;
  bool failed = false;
  bool searching = false;
  bool locked = false;
  QString notice;
  int linkIndex = 0;
  bool playing = false;
  bool onDemand = false;
  Micros behind{0};
  Micros window{0};

  [[nodiscard]] double behindSeconds() const { return secondsOf(behind); }
  [[nodiscard]] double windowSeconds() const { return secondsOf(window); }
  [[nodiscard]] QString behindText() const { return formatBehind(behind); }
  [[nodiscard]] bool isBehindLive() const { return behindLive(behind); }
  [[nodiscard]] bool live() const { return !onDemand && !isBehindLive(); }
  [[nodiscard]] bool isTimeshiftBarShown() const { return timeshiftBarShown(window); }
  [[nodiscard]] int nowNextOffset() const { return nowNextBottom(isTimeshiftBarShown()); }

  bool operator==(const PlaybackStatus &) const = default;
};

}  // namespace solvane

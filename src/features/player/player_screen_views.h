#pragma once

// What the player page shows and does, one job per object, over the page's
// playback session (PlayerScreenController owns the session and hands these
// out as properties):
//
//   c.playback  the stream: start, buffering, failover, the error and locked
//               states, notices, the timeshift bar
//   c.channel   the playing channel: its name, place, guide, favourite and
//               recording
//   c.overlays  whether the controls, the zap list and the banner show
//   c.tracks    the settings sheet and the sleep timer
//   c.input     keys, gestures, mute and full screen
//
// Each keeps the values it last published and, when the session moves on,
// notifies only the group of values that changed.

#include "domain/guide/now_next.h"
#include "domain/player/timeshift.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace solvane {

class PlayerScreenController;

class PlayerPlayback : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by PlayerScreenController")
  Q_PROPERTY(bool started READ started NOTIFY changed)
  Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool searching READ searching NOTIFY changed)
  Q_PROPERTY(bool locked READ locked NOTIFY changed)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)
  Q_PROPERTY(int linkIndex READ linkIndex NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  // An on-demand stream: no live badge; the bar shows the position (window
  // minus behind) and the length (window) and seeks in them.
  Q_PROPERTY(bool onDemand READ onDemand NOTIFY timeshiftChanged)
  Q_PROPERTY(double behindSeconds READ behindSeconds NOTIFY timeshiftChanged)
  Q_PROPERTY(double windowSeconds READ windowSeconds NOTIFY timeshiftChanged)
  Q_PROPERTY(QString behindText READ behindText NOTIFY timeshiftChanged)
  Q_PROPERTY(bool behindLive READ behindLive NOTIFY timeshiftChanged)
  Q_PROPERTY(bool timeshiftBarShown READ timeshiftBarShown NOTIFY timeshiftChanged)
  Q_PROPERTY(int nowNextBottom READ nowNextBottom NOTIFY timeshiftChanged)

 public:
  explicit PlayerPlayback(PlayerScreenController &page) : page_(page) {}

  [[nodiscard]] bool started() const { return status_.started; }
  [[nodiscard]] bool buffering() const { return status_.buffering; }
  [[nodiscard]] bool failed() const { return status_.failed; }
  [[nodiscard]] bool searching() const { return status_.searching; }
  [[nodiscard]] bool locked() const { return status_.locked; }
  [[nodiscard]] QString notice() const { return status_.notice; }
  [[nodiscard]] int linkIndex() const { return status_.linkIndex; }
  [[nodiscard]] bool playing() const { return status_.playing; }
  [[nodiscard]] bool onDemand() const { return timeshift_.onDemand; }
  [[nodiscard]] double behindSeconds() const { return secondsOf(timeshift_.behind); }
  [[nodiscard]] double windowSeconds() const { return secondsOf(timeshift_.window); }
  [[nodiscard]] QString behindText() const;
  [[nodiscard]] bool behindLive() const;
  [[nodiscard]] bool timeshiftBarShown() const;
  [[nodiscard]] int nowNextBottom() const;

  Q_INVOKABLE void open();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void hideChannel();
  Q_INVOKABLE void pause();
  Q_INVOKABLE void goLive();
  Q_INVOKABLE void seekBy(double seconds);
  Q_INVOKABLE void seekBehind(double seconds);
  // Duration texts of the timeshift bar.
  Q_INVOKABLE QString clock(double seconds) const;

  void refresh();

 signals:
  void changed();
  void timeshiftChanged();

 private:
  struct Status {
    bool started = false;
    bool buffering = true;
    bool failed = false;
    bool searching = false;
    bool locked = false;
    QString notice;
    int linkIndex = 0;
    bool playing = false;
    bool operator==(const Status &) const = default;
  };
  struct Timeshift {
    bool onDemand = false;
    Micros behind{0};
    Micros window{0};
    bool operator==(const Timeshift &) const = default;
  };

  PlayerScreenController &page_;
  Status status_;
  Timeshift timeshift_;
};

class PlayerChannel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by PlayerScreenController")
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString logo READ logo NOTIFY changed)
  Q_PROPERTY(QString groupsLine READ groupsLine NOTIFY changed)
  Q_PROPERTY(int number READ number NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)
  Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
  // The now-and-next panel and the banner: empty titles when absent;
  // progress -1 when no bar is drawn.
  Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY guideChanged)
  Q_PROPERTY(QString nowRange READ nowRange NOTIFY guideChanged)
  Q_PROPERTY(double nowProgress READ nowProgress NOTIFY guideChanged)
  Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY guideChanged)
  Q_PROPERTY(QString nextRange READ nextRange NOTIFY guideChanged)
  Q_PROPERTY(QString nextStart READ nextStart NOTIFY guideChanged)
  Q_PROPERTY(bool hasNowNext READ hasNowNext NOTIFY guideChanged)

 public:
  explicit PlayerChannel(PlayerScreenController &page) : page_(page) {}

  [[nodiscard]] QString name() const { return shown_.name; }
  [[nodiscard]] QString logo() const { return shown_.logo; }
  [[nodiscard]] QString groupsLine() const { return shown_.groupsLine; }
  [[nodiscard]] int number() const { return shown_.number; }
  [[nodiscard]] int count() const { return shown_.count; }
  [[nodiscard]] bool favorite() const { return favorite_; }
  [[nodiscard]] bool recording() const { return recording_; }
  [[nodiscard]] QString nowTitle() const;
  [[nodiscard]] QString nowRange() const;
  [[nodiscard]] double nowProgress() const;
  [[nodiscard]] QString nextTitle() const;
  [[nodiscard]] QString nextRange() const;
  [[nodiscard]] QString nextStart() const;
  [[nodiscard]] bool hasNowNext() const { return nowNext_.current || nowNext_.next; }

  Q_INVOKABLE void toggleFavorite();
  Q_INVOKABLE void toggleRecording();

  [[nodiscard]] const NowNext &nowNext() const { return nowNext_; }
  // The guide was read again (it always notifies: the progress moves on).
  void setNowNext(NowNext nowNext);
  void refresh();

 signals:
  void changed();
  void favoriteChanged();
  void recordingChanged();
  void guideChanged();

 private:
  struct Shown {
    QString name;
    QString logo;
    QString groupsLine;
    int number = 1;
    int count = 0;
    bool operator==(const Shown &) const = default;
  };

  PlayerScreenController &page_;
  Shown shown_;
  bool favorite_ = false;
  bool recording_ = false;
  NowNext nowNext_;
};

class PlayerOverlays : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by PlayerScreenController")
  Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
  Q_PROPERTY(bool zapOpen READ zapOpen NOTIFY changed)
  Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)

 public:
  explicit PlayerOverlays(PlayerScreenController &page) : page_(page) {}

  [[nodiscard]] bool controlsVisible() const { return shown_.controlsVisible; }
  [[nodiscard]] bool zapOpen() const { return shown_.zapOpen; }
  [[nodiscard]] bool bannerShown() const { return shown_.bannerShown; }

  Q_INVOKABLE void showControls();
  Q_INVOKABLE void hideControls();
  // A sheet over the page: no auto-hide while it is open.
  Q_INVOKABLE void sheetOpened();
  Q_INVOKABLE void sheetClosed();
  Q_INVOKABLE void openZap();
  Q_INVOKABLE void closeZap();
  Q_INVOKABLE void pickFromZap(int position);

  void refresh();

 signals:
  void changed();

 private:
  struct Shown {
    bool controlsVisible = true;
    bool zapOpen = false;
    bool bannerShown = false;
    bool operator==(const Shown &) const = default;
  };

  PlayerScreenController &page_;
  Shown shown_;
};

class PlayerTracks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by PlayerScreenController")
  // -1 without a sleep timer.
  Q_PROPERTY(int sleepMinutes READ sleepMinutes NOTIFY sleepChanged)

 public:
  explicit PlayerTracks(PlayerScreenController &page) : page_(page) {}

  [[nodiscard]] int sleepMinutes() const { return sleepMinutes_; }

  // The settings sheet, read when it opens and after each choice:
  // {noChoice, sections: [{kind, title, options: [{id, label}], selected}],
  //  sleepMinutes (-1: none), watchFromStart}. Kinds: 0 link, 1 video,
  // 2 audio, 3 subtitles.
  Q_INVOKABLE QVariantMap sheet() const;
  Q_INVOKABLE void chooseSheetOption(int kind, const QString &id);
  // 0 switches the sleep timer off.
  Q_INVOKABLE void setSleep(int minutes);
  Q_INVOKABLE void watchFromStart();

  void refresh();

 signals:
  // The player reported other tracks or another current track.
  void tracksChanged();
  void sleepChanged();

 private:
  PlayerScreenController &page_;
  int sleepMinutes_ = -1;
};

class PlayerInputLayer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by PlayerScreenController")
  Q_PROPERTY(bool muted READ muted NOTIFY changed)
  Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY changed)

 public:
  explicit PlayerInputLayer(PlayerScreenController &page) : page_(page) {}

  [[nodiscard]] bool muted() const { return shown_.muted; }
  [[nodiscard]] bool fullscreen() const { return shown_.fullscreen; }

  // Key-down events; true when handled.
  Q_INVOKABLE bool handleKey(int key, int modifiers = 0, bool autoRepeat = false);
  Q_INVOKABLE void tap();
  Q_INVOKABLE void doubleTap();
  Q_INVOKABLE void dragEnded(double velocityY);
  Q_INVOKABLE void pointerMoved();
  Q_INVOKABLE void requestBack();
  Q_INVOKABLE void playOrPause();
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleFullscreen();
  Q_INVOKABLE void switchBy(int delta);

  void refresh();

 signals:
  void changed();

 private:
  struct Shown {
    bool muted = false;
    bool fullscreen = false;
    bool operator==(const Shown &) const = default;
  };

  PlayerScreenController &page_;
  Shown shown_;
};

}  // namespace solvane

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
// The stream, the overlays and the input layer each show the one value their
// domain object publishes (PlaybackStatus, OverlayState, InputState), which
// comes only when it changed; the channel and the settings sheet keep the
// values they last read and notify only the group that changed.

#include "domain/guide/now_next.h"
#include "domain/player/channel_playback.h"
#include "domain/player/player_input.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace solvane {

class MediaPlayer;
class PlayerScreenController;

class PlayerPlayback : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by PlayerScreenController")
  Q_PROPERTY(solvane::PlaybackStatus status READ status NOTIFY statusChanged USER true)

 public:
  explicit PlayerPlayback(MediaPlayer &player) : player_(player) {}

  [[nodiscard]] const PlaybackStatus &status() const { return status_; }
  // The session the page started; its status from now on.
  void attach(ChannelPlayback &session);

  Q_INVOKABLE void open();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void hideChannel();
  Q_INVOKABLE void pause();
  Q_INVOKABLE void goLive();
  Q_INVOKABLE void seekBy(double seconds);
  Q_INVOKABLE void seekBehind(double seconds);
  // Duration texts of the timeshift bar.
  Q_INVOKABLE QString clock(double seconds) const;

 signals:
  void statusChanged();

 private:
  void show(const PlaybackStatus &status);

  MediaPlayer &player_;
  ChannelPlayback *session_ = nullptr;
  PlaybackStatus status_;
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
  Q_PROPERTY(solvane::OverlayState state READ state NOTIFY stateChanged USER true)

 public:
  [[nodiscard]] const OverlayState &state() const { return state_; }
  // The rules of the input layer the page started.
  void attach(PlayerInput &input);

  Q_INVOKABLE void showControls();
  Q_INVOKABLE void hideControls();
  // A sheet over the page: no auto-hide while it is open.
  Q_INVOKABLE void sheetOpened();
  Q_INVOKABLE void sheetClosed();
  Q_INVOKABLE void openZap();
  Q_INVOKABLE void closeZap();
  Q_INVOKABLE void pickFromZap(int position);

 signals:
  void stateChanged();

 private:
  // Picking from the list switches the channel through the input layer.
  PlayerInput *input_ = nullptr;
  OverlayState state_;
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
  Q_PROPERTY(solvane::InputState state READ state NOTIFY stateChanged USER true)

 public:
  explicit PlayerInputLayer(PlayerScreenController &page) : page_(page) {}

  [[nodiscard]] const InputState &state() const { return state_; }
  void attach(PlayerInput &input);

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

 signals:
  void stateChanged();

 private:
  PlayerScreenController &page_;
  PlayerInput *input_ = nullptr;
  InputState state_;
};

}  // namespace solvane

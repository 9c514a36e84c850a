#pragma once

// What the player page shows and does, one job per object, over the page's
// playback session (PlayerScreenController owns the session and hands these
// out as properties):
//
//   c.playback.status  the stream: start, buffering, failover, the error and
//                      locked states, notices, the timeshift bar
//   c.channel.info     the playing channel: its name, place, guide,
//                      favourite and recording
//   c.overlays.state   whether the controls, the zap list and the banner show
//   c.tracks           the settings sheet and the sleep timer
//   c.input.state      mute and full screen; keys and gestures go in here
//
// Each shows one value: the stream, the overlays and the input layer the one
// their domain object publishes (PlaybackStatus, OverlayState, InputState),
// the channel the PlayingChannel the page composes; each notifies only when
// its value changed. They act on the session's objects directly.

#include "domain/guide/now_next.h"
#include "domain/player/channel_playback.h"
#include "domain/player/player_input.h"
#include "domain/player/playing_channel.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace solvane {

class MediaPlayer;
class PlayerScreenController;
class ProviderScope;
class RecordingService;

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
  Q_PROPERTY(solvane::PlayingChannel info READ info NOTIFY changed USER true)

 public:
  [[nodiscard]] const PlayingChannel &info() const { return info_; }
  // What the toggles act on once the page started; `recordings` may be null.
  void attach(ChannelPlayback &session, PlayerInput &input, ProviderScope &scope,
              RecordingService *recordings);
  void show(const PlayingChannel &info);

  Q_INVOKABLE void toggleFavorite();
  Q_INVOKABLE void toggleRecording();

 signals:
  void changed();
  // A recording of the channel started or stopped from here.
  void recordingToggled();

 private:
  ChannelPlayback *session_ = nullptr;
  PlayerInput *input_ = nullptr;
  ProviderScope *scope_ = nullptr;
  RecordingService *recordings_ = nullptr;
  PlayingChannel info_;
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
  explicit PlayerTracks(MediaPlayer &player) : player_(player) {}

  [[nodiscard]] int sleepMinutes() const { return sleepMinutes_; }
  void attach(ChannelPlayback &session, PlayerInput &input, ProviderScope &scope);
  // The playing channel's programme now, for watching from its start.
  void setProgramme(std::optional<EpgProgram> programme) { programme_ = std::move(programme); }

  // The settings sheet, read when it opens and after each choice:
  // {noChoice, sections: [{kind, title, options: [{id, label}], selected}],
  //  sleepMinutes (-1: none), watchFromStart}. Kinds: 0 link, 1 video,
  // 2 audio, 3 subtitles.
  Q_INVOKABLE QVariantMap sheet() const;
  Q_INVOKABLE void chooseSheetOption(int kind, const QString &id);
  // 0 switches the sleep timer off.
  Q_INVOKABLE void setSleep(int minutes);
  Q_INVOKABLE void watchFromStart();

  // Minutes left count down with the clock: read whenever the session moves.
  void refresh();

 signals:
  // The player reported other tracks or another current track.
  void tracksChanged();
  void sleepChanged();

 private:
  MediaPlayer &player_;
  ChannelPlayback *session_ = nullptr;
  PlayerInput *input_ = nullptr;
  ProviderScope *scope_ = nullptr;
  std::optional<EpgProgram> programme_;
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

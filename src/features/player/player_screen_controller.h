#pragma once

// The live player page for QML: one media player for the page's life, the
// playback rules over it, and the values the page draws.
//
//   PlayerScreenController { id: c; channels: page.channels; index: page.index }
//   MpvVideo { player: c.mediaPlayer }
//   Component.onCompleted: c.start()

#include "features/player/state/channel_playback.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

#include <memory>

namespace solvane {

class MpvPlayer;

class PlayerScreenController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList channels READ channels WRITE setChannels NOTIFY channelsChanged)
  Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
  Q_PROPERTY(QObject *mediaPlayer READ mediaPlayer CONSTANT)
  Q_PROPERTY(QString channelName READ channelName NOTIFY changed)
  Q_PROPERTY(QString channelLogo READ channelLogo NOTIFY changed)
  Q_PROPERTY(QString groupsLine READ groupsLine NOTIFY changed)
  Q_PROPERTY(int number READ number NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(int linkIndex READ linkIndex NOTIFY changed)
  Q_PROPERTY(bool locked READ locked NOTIFY changed)
  Q_PROPERTY(bool started READ started NOTIFY changed)
  Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool searching READ searching NOTIFY changed)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(bool muted READ muted NOTIFY changed)
  Q_PROPERTY(double behindSeconds READ behindSeconds NOTIFY changed)
  Q_PROPERTY(double windowSeconds READ windowSeconds NOTIFY changed)
  Q_PROPERTY(QString behindText READ behindText NOTIFY changed)

 public:
  explicit PlayerScreenController(QObject *parent = nullptr);
  ~PlayerScreenController() override;

  [[nodiscard]] QVariantList channels() const { return channelsIn_; }
  void setChannels(const QVariantList &channels);
  [[nodiscard]] int index() const;
  void setIndex(int index);
  [[nodiscard]] QObject *mediaPlayer() const;
  [[nodiscard]] QString channelName() const;
  [[nodiscard]] QString channelLogo() const;
  [[nodiscard]] QString groupsLine() const;
  [[nodiscard]] int number() const { return index() + 1; }
  [[nodiscard]] int count() const;
  [[nodiscard]] int linkIndex() const { return playback_ ? playback_->linkIndex() : 0; }
  [[nodiscard]] bool locked() const { return playback_ && playback_->locked(); }
  [[nodiscard]] bool started() const { return playback_ && playback_->started(); }
  [[nodiscard]] bool buffering() const { return !playback_ || playback_->buffering(); }
  [[nodiscard]] bool failed() const { return playback_ && playback_->failed(); }
  [[nodiscard]] bool searching() const { return playback_ && playback_->searching(); }
  [[nodiscard]] QString notice() const;
  [[nodiscard]] bool playing() const;
  [[nodiscard]] bool muted() const { return muted_; }
  [[nodiscard]] double behindSeconds() const;
  [[nodiscard]] double windowSeconds() const;
  [[nodiscard]] QString behindText() const;

  // The start step: nothing plays before it. Runs once.
  Q_INVOKABLE void start();
  // The end step (also on destruction).
  Q_INVOKABLE void end();
  Q_INVOKABLE void open();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void hideChannel();
  Q_INVOKABLE void playOrPause();
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void switchBy(int delta);
  Q_INVOKABLE void goLive();
  Q_INVOKABLE void seekBy(double seconds);
  Q_INVOKABLE void seekBehind(double seconds);
  // Duration texts of the timeshift bar.
  Q_INVOKABLE QString clock(double seconds) const;

 signals:
  void channelsChanged();
  void changed();
  void controlsRequested();
  void snackBarRequested(const QString &text);
  void closeRequested();

 private:
  MergedChannelList parsed_;
  QVariantList channelsIn_;
  int index_ = 0;
  bool muted_ = false;
  MpvPlayer *player_ = nullptr;
  std::unique_ptr<TimerFactory> timers_;
  std::unique_ptr<CaptionFollower> captions_;
  std::unique_ptr<PlaybackTexts> texts_;
  std::unique_ptr<ChannelPlayback> playback_;
};

}  // namespace solvane

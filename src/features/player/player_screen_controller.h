#pragma once

// The live player page for QML: one media player for the page's life, the
// playback rules and the input layer over it (the session), the channels it
// zaps through, and the views of what the page draws (player_screen_views.h),
// which it hands the session's objects in start().
//
//   PlayerScreenController { id: c; channels: page.channels; index: page.index
//                            page: page; playButton: play.focusItem }
//   MpvVideo { player: c.mediaPlayer }
//   Text { text: c.channel.info.name; visible: !c.playback.status.failed }
//   Component.onCompleted: c.start()
//
// Keys reach the input layer before the focused control sees them (an event
// filter on the page's window while the focus is inside the page), so the key
// table holds with a control focused too; QML only forwards gestures.
// The page's own `failed` is the base's (the provider graph could not be
// read); the stream's is `playback.status.failed`.

#include "domain/channels/player_channels.h"
#include "domain/graph/provider_controller.h"
#include "domain/guide/now_next.h"
#include "domain/player/channel_playback.h"
#include "domain/player/player_input.h"
#include "domain/providers/provider.h"
#include "features/player/player_screen_views.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace solvane {

class MpvPlayer;
class PlayerScreenController;
class RecordingService;

// The zap list's rows: every channel of the page with its number and its
// current programme.
class ZapListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by PlayerScreenController")

 public:
  enum Roles { NumberRole = Qt::UserRole + 1, NameRole, LogoRole, ProgrammeRole, ProgressRole, PlayingRole };

  explicit ZapListModel(PlayerScreenController &owner) : owner_(owner) {}
  [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  // The page's list was set: rows anew.
  void resetRows();
  // The guide or the playing channel moved on: every row's data.
  void refresh();

 private:
  PlayerScreenController &owner_;
};

// The base is named in full so the QML type information can find it.
class PlayerScreenController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(solvane::PlayerChannels channels READ channels WRITE setChannels RESET resetChannels NOTIFY
                 channelsChanged)
  Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
  Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(QQuickItem *playButton READ playButton WRITE setPlayButton NOTIFY pageChanged)
  Q_PROPERTY(QObject *mediaPlayer READ mediaPlayer CONSTANT)
  Q_PROPERTY(solvane::ZapListModel *zapModel READ zapModel CONSTANT)
  Q_PROPERTY(QVariantMap currentChannel READ currentChannel NOTIFY changed)
  Q_PROPERTY(int zapInitialOffset READ zapInitialOffset NOTIFY changed)
  Q_PROPERTY(solvane::PlayerPlayback *playback READ playback CONSTANT)
  Q_PROPERTY(solvane::PlayerChannel *channel READ channel CONSTANT)
  Q_PROPERTY(solvane::PlayerOverlays *overlays READ overlays CONSTANT)
  Q_PROPERTY(solvane::PlayerTracks *tracks READ tracks CONSTANT)
  Q_PROPERTY(solvane::PlayerInputLayer *input READ input CONSTANT)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit PlayerScreenController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~PlayerScreenController() override;

  [[nodiscard]] PlayerChannels channels() const { return channelsIn_; }
  void setChannels(const PlayerChannels &channels);
  void resetChannels() { setChannels({}); }
  [[nodiscard]] int index() const;
  void setIndex(int index);
  [[nodiscard]] QQuickItem *page() const { return page_; }
  void setPage(QQuickItem *page);
  [[nodiscard]] QQuickItem *playButton() const { return playButton_; }
  void setPlayButton(QQuickItem *item);
  [[nodiscard]] QObject *mediaPlayer() const;
  [[nodiscard]] ZapListModel *zapModel() { return &zapModel_; }
  [[nodiscard]] QVariantMap currentChannel() const;
  [[nodiscard]] int zapInitialOffset() const;
  [[nodiscard]] PlayerPlayback *playback() { return &playbackView_; }
  [[nodiscard]] PlayerChannel *channel() { return &channelView_; }
  [[nodiscard]] PlayerOverlays *overlays() { return &overlaysView_; }
  [[nodiscard]] PlayerTracks *tracks() { return &tracksView_; }
  [[nodiscard]] PlayerInputLayer *input() { return &inputView_; }

  // The now-and-next of channel `i` of the page (the zap list's rows).
  [[nodiscard]] NowNext nowNextAt(int i) const;
  [[nodiscard]] const MergedChannelList &channelList() const;

  // The start step: nothing plays before it. Runs once.
  Q_INVOKABLE void start();
  // The end step (also on destruction).
  Q_INVOKABLE void end();
  // The page itself takes the focus, off whichever of its items held it.
  Q_INVOKABLE void focusPage();
  // The key of the channel playing now; empty without one.
  Q_INVOKABLE QString playingKey() const;
  Q_INVOKABLE double zapPanelWidth(double screenWidth) const;

 signals:
  void channelsChanged();
  void pageChanged();
  // The playing index (or the page's list) changed.
  void changed();
  void snackBarRequested(const QString &text);
  void closeRequested();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  class Host;
  void update() override;
  void sessionChanged();
  void refreshViews();
  void refreshChannel();
  void watchWindow();

  PlayerChannels channelsIn_;
  int index_ = 0;
  QPointer<QQuickItem> page_;
  QPointer<QQuickItem> playButton_;
  QPointer<QQuickWindow> window_;
  MpvPlayer *player_ = nullptr;
  ZapListModel zapModel_;
  std::unique_ptr<TimerFactory> timers_;
  std::unique_ptr<CaptionFollower> captions_;
  std::unique_ptr<PlaybackTexts> texts_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<ChannelPlayback> playback_;
  std::unique_ptr<PlayerInput> input_;
  int shownIndex_ = 0;
  std::shared_ptr<const QSet<QString>> favoriteKeys_;
  NowNext nowNext_;
  // The progress of the programme is taken when the guide is read, so the
  // channel's view moves on with the guide, not with every refresh.
  QDateTime guideReadAt_;
  std::shared_ptr<RecordingService> recordings_;
  std::vector<Subscription> subs_;
  QMetaObject::Connection jobsConnection_;
  PlayerPlayback playbackView_;
  PlayerChannel channelView_;
  PlayerOverlays overlaysView_;
  PlayerTracks tracksView_;
  PlayerInputLayer inputView_{*this};
};

}  // namespace solvane

#pragma once

// The live player page for QML: one media player for the page's life, the
// playback rules and the input layer over it, and the values the page draws.
//
//   PlayerScreenController { id: c; channels: page.channels; index: page.index
//                            page: page; playButton: play.focusItem }
//   MpvVideo { player: c.mediaPlayer }
//   Component.onCompleted: c.start()
//
// Keys reach handleKey before the focused control sees them (an event filter
// on the page's window while the focus is inside the page), so the key table
// holds with a control focused too; QML only forwards gestures.

#include "domain/channels/player_channels.h"
#include "domain/guide/now_next.h"
#include "domain/player/channel_playback.h"
#include "domain/player/player_input.h"
#include "domain/providers/provider.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace solvane {

class MpvPlayer;
class PlayerScreenController;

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

class PlayerScreenController : public QObject {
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
  Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY changed)
  Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
  Q_PROPERTY(bool zapOpen READ zapOpen NOTIFY changed)
  Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
  Q_PROPERTY(int zapInitialOffset READ zapInitialOffset NOTIFY changed)
  Q_PROPERTY(bool favorite READ favorite NOTIFY changed)
  Q_PROPERTY(bool recording READ recording NOTIFY changed)
  // Live captions are someone else's: false until they report.
  // -1 without a sleep timer.
  Q_PROPERTY(int sleepMinutes READ sleepMinutes NOTIFY changed)
  Q_PROPERTY(double behindSeconds READ behindSeconds NOTIFY changed)
  Q_PROPERTY(double windowSeconds READ windowSeconds NOTIFY changed)
  Q_PROPERTY(QString behindText READ behindText NOTIFY changed)
  Q_PROPERTY(bool behindLive READ behindLive NOTIFY changed)
  Q_PROPERTY(bool timeshiftBarShown READ timeshiftBarShown NOTIFY changed)
  // An on-demand stream: no live badge; the bar shows the position (window
  // minus behind) and the length (window) and seeks in them.
  Q_PROPERTY(bool onDemand READ onDemand NOTIFY changed)
  Q_PROPERTY(int nowNextBottom READ nowNextBottom NOTIFY changed)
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
  explicit PlayerScreenController(QObject *parent = nullptr);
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
  [[nodiscard]] bool muted() const { return input_ && input_->muted(); }
  [[nodiscard]] bool fullscreen() const { return input_ && input_->fullscreen(); }
  [[nodiscard]] bool controlsVisible() const { return !input_ || input_->controlsVisible(); }
  [[nodiscard]] bool zapOpen() const { return input_ && input_->zapOpen(); }
  [[nodiscard]] bool bannerShown() const { return input_ && input_->bannerShown(); }
  [[nodiscard]] int zapInitialOffset() const;
  [[nodiscard]] bool favorite() const;
  [[nodiscard]] bool recording() const;
  [[nodiscard]] int sleepMinutes() const;
  [[nodiscard]] double behindSeconds() const;
  [[nodiscard]] double windowSeconds() const;
  [[nodiscard]] QString behindText() const;
  [[nodiscard]] bool behindLive() const;
  [[nodiscard]] bool timeshiftBarShown() const;
  [[nodiscard]] bool onDemand() const;
  [[nodiscard]] int nowNextBottom() const;
  [[nodiscard]] QString nowTitle() const;
  [[nodiscard]] QString nowRange() const;
  [[nodiscard]] double nowProgress() const;
  [[nodiscard]] QString nextTitle() const;
  [[nodiscard]] QString nextRange() const;
  [[nodiscard]] QString nextStart() const;
  [[nodiscard]] bool hasNowNext() const { return nowNext_.current || nowNext_.next; }

  // The now-and-next of channel `i` of the page (the zap list's rows).
  [[nodiscard]] NowNext nowNextAt(int i) const;
  [[nodiscard]] const MergedChannelList &channelList() const;

  // The start step: nothing plays before it. Runs once.
  Q_INVOKABLE void start();
  // The end step (also on destruction).
  Q_INVOKABLE void end();
  Q_INVOKABLE void open();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void hideChannel();

  // Input: keys (key-down events), gestures, and the controls' actions.
  Q_INVOKABLE bool handleKey(int key, int modifiers = 0, bool autoRepeat = false);
  Q_INVOKABLE void tap();
  Q_INVOKABLE void doubleTap();
  Q_INVOKABLE void dragEnded(double velocityY);
  Q_INVOKABLE void pointerMoved();
  Q_INVOKABLE void requestBack();
  Q_INVOKABLE void showControls();
  Q_INVOKABLE void hideControls();
  // The page itself takes the focus, off whichever of its items held it.
  Q_INVOKABLE void focusPage();
  Q_INVOKABLE void sheetOpened();
  Q_INVOKABLE void sheetClosed();
  Q_INVOKABLE void openZap();
  Q_INVOKABLE void closeZap();
  Q_INVOKABLE void pickFromZap(int position);
  Q_INVOKABLE void playOrPause();
  Q_INVOKABLE void pause();
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleFullscreen();
  Q_INVOKABLE void toggleFavorite();
  Q_INVOKABLE void toggleRecording();
  Q_INVOKABLE void switchBy(int delta);
  Q_INVOKABLE void goLive();
  Q_INVOKABLE void seekBy(double seconds);
  Q_INVOKABLE void seekBehind(double seconds);
  // Duration texts of the timeshift bar.
  Q_INVOKABLE QString clock(double seconds) const;
  Q_INVOKABLE double zapPanelWidth(double screenWidth) const;

  // The settings sheet, read when it opens and after each choice:
  // {noChoice, sections: [{kind, title, options: [{id, label}], selected}],
  //  sleepMinutes (-1: none), watchFromStart}. Kinds: 0 link, 1 video,
  // 2 audio, 3 subtitles.
  Q_INVOKABLE QVariantMap sheet() const;
  Q_INVOKABLE void chooseSheetOption(int kind, const QString &id);
  // 0 switches the sleep timer off.
  Q_INVOKABLE void setSleep(int minutes);
  Q_INVOKABLE void watchFromStart();

 signals:
  void channelsChanged();
  void pageChanged();
  void changed();
  void guideChanged();
  // The player reported other tracks or another current track.
  void tracksChanged();
  void snackBarRequested(const QString &text);
  void closeRequested();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  class Host;
  void readGuide();
  void watchWindow();

  PlayerChannels channelsIn_;
  int index_ = 0;
  QPointer<QQuickItem> page_;
  QPointer<QQuickItem> playButton_;
  QPointer<QQuickWindow> window_;
  MpvPlayer *player_ = nullptr;
  ZapListModel zapModel_;
  NowNext nowNext_;
  std::unique_ptr<TimerFactory> timers_;
  std::unique_ptr<CaptionFollower> captions_;
  std::unique_ptr<PlaybackTexts> texts_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<ChannelPlayback> playback_;
  std::unique_ptr<PlayerInput> input_;
  std::vector<Subscription> subs_;
  QMetaObject::Connection jobsConnection_;
};

}  // namespace solvane

#pragma once

// The live player page's state and rules: one media player, the channel's
// links tried in rank order under a start watchdog, the stall rule, reopening
// a started live link that was lost, the early error words, one replacement search per channel per page, the
// error and locked states, watch history, timeshift tracking and seeking.
//
// Everything runs on the user-interface thread. `changed` tells of any
// move; `statusChanged` carries what the page shows, only when it differs
// from the last one; the other signals are requests to the page.

#include "data/channels/channel_merge.h"
#include "data/db/companions.h"
#include "data/db/rows.h"
#include "domain/player/playback_status.h"
#include "domain/player/playback_timers.h"
#include "domain/player/timeshift.h"
#include "media/media_player.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace solvane {

// What the replacement-link finder hands back: the stream addresses it found
// (and stored in the replacement source) in this run.
struct ReplacementSearchResult {
  QSet<QString> foundUrls;
};

class ReplacementSearch {
 public:
  virtual ~ReplacementSearch() = default;
  virtual QCoro::Task<ReplacementSearchResult> run(MergedChannelList channels) = 0;
};

// Live captions as the player sees them: they follow the link it opened.
class CaptionFollower {
 public:
  virtual ~CaptionFollower() = default;
  virtual void follow(const StreamLink &link) = 0;
  virtual void stop() = 0;
};

// The page's calls into the rest of the program.
class PlaybackServices {
 public:
  virtual ~PlaybackServices() = default;
  [[nodiscard]] virtual bool isLocked(const MergedChannel &channel) = 0;
  virtual void recordWatching(const QString &key, const QString &name, std::int64_t seconds) = 0;
  virtual QCoro::Task<std::vector<Channel>> allChannels() = 0;
  virtual QCoro::Task<void> saveHealth(std::vector<StreamHealthCompanion> rows) = 0;
  [[nodiscard]] virtual int timeshiftMinutes() = 0;
  [[nodiscard]] virtual bool dataSaver() = 0;
  [[nodiscard]] virtual bool isOnUnmeteredNetwork() = 0;
  virtual void log(const QString &line) = 0;
  virtual void setScreenAwake(bool on) = 0;
};

// The interface texts the rules compose.
class PlaybackTexts {
 public:
  virtual ~PlaybackTexts() = default;
  [[nodiscard]] virtual QString linkFailed(int position, int count) const = 0;
  [[nodiscard]] virtual QString linksFound(int count) const = 0;
  [[nodiscard]] virtual QString channelHidden(const QString &name) const = 0;
  [[nodiscard]] virtual QString sleepNotice(int minutes) const = 0;
  [[nodiscard]] virtual QString reconnecting() const = 0;
};

inline constexpr std::chrono::milliseconds kStartWatchdog{12'000};
inline constexpr std::chrono::milliseconds kLastLinkWatchdog{25'000};
inline constexpr std::chrono::milliseconds kStallTime{15'000};
inline constexpr std::chrono::milliseconds kNoticeTime{3'000};
inline constexpr std::chrono::milliseconds kHistoryPeriod{20'000};
inline constexpr std::int64_t kHistorySeconds = 20;
// A started live link that ends, fails or stalls is opened again after each
// of these pauses before the next link is tried.
inline constexpr std::chrono::milliseconds kReconnectDelays[] = {
    std::chrono::milliseconds(1'000), std::chrono::milliseconds(2'000), std::chrono::milliseconds(4'000)};
inline constexpr int kReconnectAttempts = static_cast<int>(std::size(kReconnectDelays));
inline constexpr char kHlsDataSaverBitrate[] = "1500000";

// True when the lower-cased message holds one of the words that fail a link
// before it started.
[[nodiscard]] bool isFailureMessage(const QString &message);

class ChannelPlayback : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    MediaPlayer *player = nullptr;  // not owned; outlives this object
    // Shared, since a search or a health write may outlive the page.
    std::shared_ptr<PlaybackServices> services;
    std::shared_ptr<ReplacementSearch> finder;
    CaptionFollower *captions = nullptr;
    TimerFactory *timers = nullptr;
    const PlaybackTexts *texts = nullptr;
  };

  ChannelPlayback(Parts parts, MergedChannelList channels, int index, QObject *parent = nullptr);
  ~ChannelPlayback() override;

  // The start step: subscriptions, engine properties, the first open, the
  // history timer.
  void start();
  // The end step; also run by the destructor. Nothing changes afterwards.
  void end();

  void open();
  void onLinkFailed();
  void markStarted();
  void updateScreenAwake();
  void onPlayerError(const QString &message);
  void showNotice(const QString &text);
  void recordHistory(std::int64_t seconds);
  void retry();
  QCoro::Task<void> hideBrokenChannel();
  void switchBy(int delta);
  // Plays link `i` of the current channel, the playing one too, afresh.
  void selectLink(int i);
  void configureMpv();
  void updateBehind();

  // Timeshift.
  void goLive();
  void seekBy(Micros delta);
  void seekBehind(Micros behind);
  // An on-demand stream that has ended opens again and plays from `from`.
  void replayFrom(Micros from);

  [[nodiscard]] const MergedChannelList &channels() const { return channels_; }
  [[nodiscard]] int index() const { return index_; }
  [[nodiscard]] int linkIndex() const { return linkIndex_; }
  [[nodiscard]] const MergedChannel &channel() const { return *channels_[static_cast<std::size_t>(index_)]; }
  [[nodiscard]] const StreamLink &link() const {
    return channel().links[static_cast<std::size_t>(linkIndex_)];
  }
  [[nodiscard]] bool locked() const { return locked_; }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] bool buffering() const { return buffering_; }
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] bool searching() const { return searching_; }
  // Between the loss of a started link and its next start or its failover.
  [[nodiscard]] bool reconnecting() const { return reconnecting_; }
  [[nodiscard]] const std::optional<QString> &notice() const { return notice_; }
  [[nodiscard]] Micros behind() const { return published_.behind; }
  [[nodiscard]] Micros window() const { return published_.window; }
  [[nodiscard]] bool isOpen() const { return open_; }
  // An on-demand stream played to its end; the engine has let go of it.
  [[nodiscard]] bool finished() const { return finished_; }
  [[nodiscard]] MediaPlayer &player() const { return *parts_.player; }
  // The last published status.
  [[nodiscard]] const PlaybackStatus &status() const { return status_; }

 signals:
  void changed();
  void statusChanged(const solvane::PlaybackStatus &status);
  // The controls show again (and their hide timer restarts).
  void controlsRequested();
  void snackBarRequested(const QString &text);
  void closeRequested();

 private:
  QCoro::Task<void> findReplacements();
  [[nodiscard]] bool searchStillApplies(const QString &key) const;
  void dropSearch();
  void applyReplacements(const ReplacementSearchResult &result, const std::vector<Channel> &rows);
  void failSearch(const QString &error);
  [[nodiscard]] int linkCount() const { return static_cast<int>(channel().links.size()); }
  void onBuffering(bool on);
  void openLink(bool reconnect);
  // The started link ended, failed or stalled.
  void onPlaybackLost();
  void scheduleReconnect();
  void publishStatus();

  Parts parts_;
  MergedChannelList channels_;
  int index_;
  int linkIndex_ = 0;
  bool open_ = false;
  bool screenAwake_ = false;
  bool ended_ = false;
  bool configured_ = false;

  bool locked_ = false;
  bool started_ = false;
  bool buffering_ = true;
  bool failed_ = false;
  bool searching_ = false;
  QSet<QString> searchedKeys_;
  std::optional<QString> notice_;
  BehindWindow published_;
  PlaybackStatus status_;
  bool reconnecting_ = false;
  int reconnects_ = 0;  // attempts made since the link was lost
  // True from an open or a go-live until a pause or a seek: the engine plays
  // at the point it chose, which counts as live. A live HLS starts a few
  // segments before the playlist's end and reads ahead to it; that lead,
  // the largest seen while at that point, is not "behind".
  bool atLiveEdge_ = true;
  Micros liveLead_{0};
  // On-demand: the last length the engine told (it drops it at the end), and
  // a reopen after the end, which counts as on-demand until the engine says
  // so again and seeks to `resumeAt_` once it plays.
  bool finished_ = false;
  bool replaying_ = false;
  Micros length_{0};
  std::optional<Micros> resumeAt_;

  std::unique_ptr<PlaybackTimer> watchdog_;
  std::unique_ptr<PlaybackTimer> stallTimer_;
  std::unique_ptr<PlaybackTimer> noticeTimer_;
  std::unique_ptr<PlaybackTimer> historyTimer_;
  std::unique_ptr<PlaybackTimer> reconnectTimer_;
  std::vector<QMetaObject::Connection> subs_;
};

}  // namespace solvane

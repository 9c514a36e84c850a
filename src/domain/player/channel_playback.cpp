/*
 * Plays one channel of a list and keeps it going when its links fail. start() connects the
 * player's signals, sets the engine properties and opens the current link; an open resets the
 * state of the stream and arms a watchdog. Failures by error, time-out, stall or the end of a live
 * stream meet in onLinkFailed(), which reopens a lost link, then tries the next one, then searches
 * for replacements once per channel key. State changes emit `changed`, from which the screen hold
 * and the published status follow. After end() the object cannot be started again.
 */
#include "domain/player/channel_playback.h"

#include "core/detach.h"
#include "core/http/http_client.h"
#include "core/stream_links.h"
#include "data/db/app_database.h"
#include "domain/player/timeshift.h"
#include "media/mpv_names.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <exception>
#include <utility>

namespace solvane {

namespace n = mpvname;

// Looks for parts of words without regard to case, so "Failed to open" counts as a failure. A
// message without these words does not advance the link; the watchdog still limits the wait.
bool isFailureMessage(const QString &message) {
  const QString lower = message.toLower();
  for (const char *word : {"failed", "error", "unrecognized", "403", "404"}) {
    if (lower.contains(QLatin1String(word))) return true;
  }
  return false;
}

ChannelPlayback::ChannelPlayback(Parts parts, MergedChannelList channels, int index, QObject *parent)
    : QObject(parent), parts_(std::move(parts)), channels_(std::move(channels)), index_(index) {
  watchdog_ = parts_.timers->oneShot();
  stallTimer_ = parts_.timers->oneShot();
  noticeTimer_ = parts_.timers->oneShot();
  historyTimer_ = parts_.timers->periodic();
  reconnectTimer_ = parts_.timers->oneShot();
}

ChannelPlayback::~ChannelPlayback() { end(); }

void ChannelPlayback::start() {
  if (open_ || ended_) return;
  open_ = true;
  // Called by hand once, since `changed` is connected only below and the screen must stay on while
  // the first link loads.
  updateScreenAwake();
  subs_.push_back(connect(this, &ChannelPlayback::changed, this, &ChannelPlayback::updateScreenAwake));
  subs_.push_back(connect(this, &ChannelPlayback::changed, this, &ChannelPlayback::publishStatus));
  auto *p = parts_.player;
  subs_.push_back(connect(p, &MediaPlayer::errorOccurred, this, &ChannelPlayback::onPlayerError));
  subs_.push_back(connect(p, &MediaPlayer::bufferingChanged, this, &ChannelPlayback::onBuffering));
  subs_.push_back(connect(p, &MediaPlayer::videoParamsChanged, this, [this](VideoParams v) {
    if (v.width > 0) markStarted();
  }));
  subs_.push_back(connect(p, &MediaPlayer::audioParamsChanged, this, [this](AudioParams a) {
    if (a.sampleRate > 0) markStarted();
  }));
  subs_.push_back(connect(p, &MediaPlayer::tracksChanged, this, [this] { emit changed(); }));
  subs_.push_back(connect(p, &MediaPlayer::playingChanged, this, [this](bool playing) {
    // A live stream runs on during a pause, so playback no longer counts as live. The lead
    // measured so far stays as the reference for how far behind it is.
    if (!playing) atLiveEdge_ = false;
    emit changed();
  }));
  subs_.push_back(connect(p, &MediaPlayer::positionChanged, this, [this] { updateBehind(); }));
  subs_.push_back(connect(p, &MediaPlayer::bufferedEndChanged, this, [this] { updateBehind(); }));
  subs_.push_back(connect(p, &MediaPlayer::durationChanged, this, [this] { updateBehind(); }));
  subs_.push_back(connect(p, &MediaPlayer::onDemandChanged, this, [this] {
    updateBehind();
    emit changed();
  }));
  // A live stream that ends after it started would leave a frozen picture.
  // An on-demand stream has simply finished: its bar stays, at the end.
  subs_.push_back(connect(p, &MediaPlayer::endReached, this, [this] {
    // An end before the first picture or sound is left to the error path and the watchdog.
    if (!open_ || !started_) return;
    if (!parts_.player->onDemand() && !replaying_) {
      onPlaybackLost();
      return;
    }
    finished_ = true;
    resumeAt_.reset();
    published_ = {Micros(0), length_};
    emit changed();
  }));
  // Every engine property is in place before the first link opens, so the
  // first request already carries the user agent and the time-out.
  configureMpv();
  open();
  // A tick adds kHistorySeconds only if the player is playing at that moment, so ticks during a
  // pause or while loading add nothing.
  historyTimer_->arm(kHistoryPeriod, [this] {
    if (open_ && started_ && parts_.player->playing()) recordHistory(kHistorySeconds);
  });
}

void ChannelPlayback::publishStatus() {
  const MediaPlayer &p = *parts_.player;
  PlaybackStatus next{.started = started_,
                      .buffering = buffering_,
                      .failed = failed_,
                      .searching = searching_,
                      .locked = locked_,
                      .notice = notice_.value_or(QString()),
                      .linkIndex = linkIndex_,
                      .playing = p.playing(),
                      .onDemand = p.onDemand() || replaying_,
                      .behind = published_.behind,
                      .window = published_.window};
  // `changed` also fires when none of these fields differ; the comparison spares listeners a
  // repeat of the same status.
  if (next == status_) return;
  status_ = std::move(next);
  emit statusChanged(status_);
}

void ChannelPlayback::end() {
  if (ended_) return;
  ended_ = true;
  const bool wasOpen = open_;
  // Cleared before the player stops, so callbacks that still arrive return early and
  // updateScreenAwake() below lets the screen go.
  open_ = false;
  for (const auto &c : subs_) disconnect(c);
  subs_.clear();
  for (auto *t :
       {watchdog_.get(), stallTimer_.get(), noticeTimer_.get(), historyTimer_.get(), reconnectTimer_.get()})
    t->cancel();
  // Without a start this object has not touched the player, so it does not stop it.
  if (!wasOpen) return;
  if (parts_.captions) parts_.captions->stop();
  parts_.player->stop();
  updateScreenAwake();
}

void ChannelPlayback::updateScreenAwake() {
  // Held from the page's start while a channel plays or loads; let go while
  // it is paused, behind the error or locked view, and at the end.
  const bool on = open_ && !failed_ && !locked_ && !(started_ && !parts_.player->playing());
  if (on == screenAwake_) return;
  screenAwake_ = on;
  parts_.services->setScreenAwake(on);
}

void ChannelPlayback::configureMpv() {
  if (configured_) return;
  configured_ = true;
  auto &p = *parts_.player;
  p.setStringProperty(QString::fromLatin1(n::kUserAgent), QString::fromLatin1(kHttpUserAgent));
  p.setStringProperty(QString::fromLatin1(n::kNetworkTimeout), QStringLiteral("20"));
  // Added to the list: a plain write would drop the protocol allow-list.
  p.addDemuxerOptions(QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=5"));
  // The back buffer holds what can be rewound, so its size comes from the time-shift minutes.
  const std::int64_t backBytes = timeshiftBackBytes(parts_.services->timeshiftMinutes());
  p.setStringProperty(QString::fromLatin1(n::kCache), QStringLiteral("yes"));
  p.setStringProperty(QString::fromLatin1(n::kDemuxerSeekableCache), QStringLiteral("yes"));
  p.setStringProperty(QString::fromLatin1(n::kDemuxerMaxBackBytes), QString::number(backBytes));
  p.setStringProperty(QString::fromLatin1(n::kDemuxerMaxBytes), QStringLiteral("67108864"));
  p.setStringProperty(QString::fromLatin1(n::kForceSeekable), QStringLiteral("yes"));
  if (parts_.services->dataSaver() && !parts_.services->isOnUnmeteredNetwork()) {
    p.setStringProperty(QString::fromLatin1(n::kHlsBitrate), QString::fromLatin1(kHlsDataSaverBitrate));
  }
}

void ChannelPlayback::open() { openLink(false); }

void ChannelPlayback::openLink(bool reconnect) {
  if (!open_) return;
  reconnectTimer_->cancel();
  // A reopen after a loss keeps its count, so the attempts stay limited; any other open begins a
  // new count.
  if (!reconnect) {
    reconnecting_ = false;
    reconnects_ = 0;
  }
  atLiveEdge_ = true;
  liveLead_ = Micros(0);
  published_ = {};
  finished_ = false;
  replaying_ = false;
  length_ = Micros(0);
  resumeAt_.reset();
  // The lock is asked at each open, so switching, retrying or reconnecting also meets a channel
  // locked in the meantime. The timers are cancelled because the watchdog could otherwise treat
  // the locked view as a failed link.
  if (parts_.services->isLocked(channel())) {
    parts_.player->stop();
    watchdog_->cancel();
    stallTimer_->cancel();
    reconnecting_ = false;
    locked_ = true;
    buffering_ = false;
    failed_ = false;
    emit changed();
    return;
  }
  locked_ = false;
  watchdog_->cancel();
  stallTimer_->cancel();
  failed_ = false;
  started_ = false;
  buffering_ = true;
  const Channel &row = *link().channel;
  RequestHeaders headers;
  for (const auto &h : httpHeaders(row)) headers.append(h);
  parts_.player->open(row.url().toString(), headers);
  if (parts_.captions) parts_.captions->follow(link());
  // The last link has a time limit of its own: what follows its failure is a search or the error
  // view, not another link.
  const bool last = linkIndex_ + 1 >= linkCount();
  watchdog_->arm(last ? kLastLinkWatchdog : kStartWatchdog, [this] {
    if (open_ && !started_) onLinkFailed();
  });
  emit changed();
}

void ChannelPlayback::onBuffering(bool on) {
  if (!open_) return;
  buffering_ = on;
  stallTimer_->cancel();
  // Before the start the watchdog limits the wait, so the stall timer covers only buffering during
  // playback. Each change of buffering cancels the running one first, so short stalls do not add
  // up.
  if (on && started_) {
    stallTimer_->arm(kStallTime, [this] { onPlaybackLost(); });
  }
  emit changed();
}

void ChannelPlayback::markStarted() {
  // Picture and sound both report here and the first one wins. The history entry of zero seconds
  // records the channel at once, before a full period has passed.
  if (started_ || !open_) return;
  recordHistory(0);
  watchdog_->cancel();
  started_ = true;
  failed_ = false;
  reconnecting_ = false;
  reconnects_ = 0;
  // A replay can seek only once its stream has started. The exchange empties `resumeAt_`, so a
  // later start does not jump again.
  if (resumeAt_) parts_.player->seek(secondsOf(*std::exchange(resumeAt_, std::nullopt)));
  emit changed();
}

void ChannelPlayback::onPlayerError(const QString &message) {
  // Stream addresses are taken out before the text reaches either log; the test for a failure
  // below still reads the full message.
  const QString logged = redactLinks(message);
  qDebug().noquote() << "player error:" << logged;
  parts_.services->log(QStringLiteral("player error [") + channel().name + QStringLiteral("] ") + logged);
  // After the start an error alone is not taken as a loss; a stall or the end of the stream
  // decides that.
  if (!open_ || started_) return;
  if (isFailureMessage(message)) onLinkFailed();
}

void ChannelPlayback::onPlaybackLost() {
  if (!open_) return;
  reconnecting_ = true;
  onLinkFailed();
}

void ChannelPlayback::scheduleReconnect() {
  // onLinkFailed() compares the count with kReconnectAttempts first, which bounds this index. The
  // count goes back to zero when the stream starts or the link is given up.
  const auto delay = kReconnectDelays[reconnects_++];
  buffering_ = true;
  showNotice(parts_.texts->reconnecting());
  reconnectTimer_->arm(delay, [this] { openLink(true); });
}

void ChannelPlayback::onLinkFailed() {
  if (!open_) return;
  watchdog_->cancel();
  stallTimer_->cancel();
  reconnectTimer_->cancel();
  // A lost link, or a reopen of it that failed: the same link again first.
  if (reconnecting_ && reconnects_ < kReconnectAttempts) {
    scheduleReconnect();
    return;
  }
  reconnecting_ = false;
  reconnects_ = 0;
  if (linkIndex_ + 1 < linkCount()) {
    ++linkIndex_;
    // The notice counts from one: when the first of three links fails, the index becomes 1 and the
    // text gets 2 and 3.
    showNotice(parts_.texts->linkFailed(linkIndex_ + 1, linkCount()));
    open();
    return;
  }
  // A key searched before is not searched again, so a second run through all links ends in the
  // error view instead of a loop.
  if (searchedKeys_.contains(channel().key)) {
    failed_ = true;
    emit changed();
    return;
  }
  detach(findReplacements());
}

bool ChannelPlayback::searchStillApplies(const QString &key) const { return open_ && channel().key == key; }

void ChannelPlayback::dropSearch() {
  if (!open_) return;
  searching_ = false;
  emit changed();
}

void ChannelPlayback::applyReplacements(const ReplacementSearchResult &result,
                                        const std::vector<Channel> &rows) {
  std::vector<StreamLink> added;
  // The search gives addresses only; the rows are needed to build links that can be opened. An
  // address without a row is left out.
  for (const auto &row : rows) {
    if (result.foundUrls.contains(row.url().toString()))
      added.push_back({std::make_shared<const Channel>(row), nullptr});
  }
  searching_ = false;
  if (added.empty()) {
    // The last link may have started while the search ran; finding nothing is then no failure.
    if (!started_) failed_ = true;
    emit changed();
    return;
  }
  // The current entry keeps its links (and those of an earlier search) first.
  auto next = std::make_shared<MergedChannel>(channel());
  // With 2 old links and 3 found, `oldCount` is 2, the entry grows to 5 and playback goes on at
  // index 2, the first found link. The entry is a copy put in place of the old one, so other
  // holders of the old entry keep their list unchanged.
  const int oldCount = static_cast<int>(next->links.size());
  next->links.insert(next->links.end(), added.begin(), added.end());
  channels_[static_cast<std::size_t>(index_)] = std::move(next);
  // The last link came up late while the search ran: it keeps playing and
  // the found links wait behind it.
  if (started_) {
    emit changed();
    return;
  }
  showNotice(parts_.texts->linksFound(static_cast<int>(added.size())));
  linkIndex_ = oldCount;
  open();
}

namespace {
void logSearchFailure(PlaybackServices &services, const QString &error) {
  services.log(QStringLiteral("replacement search failed: ") + error);
}
}  // namespace

void ChannelPlayback::failSearch(const QString &error) {
  // Logged before the test of `open_`, so a failure that arrives after the end is still recorded.
  logSearchFailure(*parts_.services, error);
  if (!open_) return;
  searching_ = false;
  if (!started_) failed_ = true;
  emit changed();
}

namespace {
// Rethrows the current exception to read its text, so it may be called only while one is being
// handled; elsewhere the bare throw ends the program.
QString currentErrorText() {
  try {
    throw;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}
}  // namespace

QCoro::Task<void> ChannelPlayback::findReplacements() {
  // The object may be destroyed during either wait. The guarded pointer is therefore tested after
  // each one, and the local shared pointers keep the services and the finder alive until the
  // coroutine ends.
  QPointer<ChannelPlayback> self(this);
  const MergedChannelPtr searched = channels_[static_cast<std::size_t>(index_)];
  const QString key = searched->key;
  // Marked before the search starts, so a failed search counts as done too.
  searchedKeys_.insert(key);
  searching_ = true;
  emit changed();
  std::shared_ptr<PlaybackServices> services = parts_.services;
  std::shared_ptr<ReplacementSearch> finder = parts_.finder;
  QString error;
  try {
    MergedChannelList only(1, searched);
    ReplacementSearchResult result = co_await finder->run(std::move(only));
    // The page is gone, or another channel is current: the result is dropped.
    if (!self) co_return;
    if (!self->searchStillApplies(key)) {
      self->dropSearch();
      co_return;
    }
    std::vector<Channel> rows = co_await services->allChannels();
    if (!self) co_return;
    if (!self->searchStillApplies(key)) {
      self->dropSearch();
      co_return;
    }
    self->applyReplacements(result, rows);
    co_return;
  } catch (...) {
    error = currentErrorText();
  }
  if (self) {
    self->failSearch(error);
  } else {
    logSearchFailure(*services, error);
  }
}

void ChannelPlayback::retry() {
  if (!open_) return;
  // Goes through all links again, including those a search has added. The key stays marked, so
  // another full failure leads to the error view without a new search.
  linkIndex_ = 0;
  open();
}

QCoro::Task<void> ChannelPlayback::hideBrokenChannel() {
  QPointer<ChannelPlayback> self(this);
  auto services = parts_.services;
  // Taken before the wait, because `index_` may name another channel by the time the rows are
  // saved.
  const MergedChannelPtr hidden = channels_[static_cast<std::size_t>(index_)];
  std::vector<StreamHealthCompanion> rows;
  const QDateTime now = QDateTime::currentDateTime();
  for (const auto &l : hidden->links) {
    rows.push_back(
        StreamHealthCompanion::insert(l.channel->url().toString(), QString::fromLatin1("dead"), now));
  }
  co_await services->saveHealth(std::move(rows));
  if (!self || !self->open_) co_return;
  emit snackBarRequested(parts_.texts->channelHidden(hidden->name));
  if (channels_.size() < 2) {
    emit closeRequested();
  } else {
    switchBy(+1);
  }
}

void ChannelPlayback::switchBy(int delta) {
  if (!open_ || channels_.size() < 2) return;
  const int count = static_cast<int>(channels_.size());
  // Wraps at both ends; the added count is needed because % keeps the sign in C++. With 5
  // channels, index 0 and delta -1 give (-1 + 5) % 5 = 4, and index 4 with +1 gives 0.
  index_ = ((index_ + delta) % count + count) % count;
  linkIndex_ = 0;
  open();
}

void ChannelPlayback::selectLink(int i) {
  if (!open_ || i < 0 || i >= linkCount()) return;
  linkIndex_ = i;
  open();
}

void ChannelPlayback::showNotice(const QString &text) {
  // Restarting the timer gives a new notice its full time instead of what was left of the one
  // before.
  noticeTimer_->cancel();
  notice_ = text;
  noticeTimer_->arm(kNoticeTime, [this] {
    if (!open_) return;
    notice_.reset();
    emit changed();
  });
  emit changed();
}

void ChannelPlayback::recordHistory(std::int64_t seconds) {
  const auto &c = channel();
  parts_.services->recordWatching(c.key, c.name, seconds);
}

void ChannelPlayback::updateBehind() {
  if (!open_) return;
  const auto &p = *parts_.player;
  const Micros position = microsFromSeconds(p.position());
  BehindWindow next;
  // `replaying_` only bridges the time until the reopened stream reports itself as on demand.
  if (p.onDemand()) replaying_ = false;
  if (p.onDemand() || replaying_) {
    // Position and length: behind counts from the end, the window is the length.
    if (p.duration() > 0) length_ = microsFromSeconds(p.duration());
    if (finished_) {
      next = {Micros(0), length_};
    } else {
      // Until the replay has made its seek, the target stands in for the position, so the bar does
      // not jump to the start: length 600 s and target 540 s show 60 s behind.
      const Micros at = resumeAt_.value_or(position);
      next = {std::max(length_ - at, Micros(0)), length_};
    }
  } else {
    const Micros end = microsFromSeconds(p.bufferedEnd());
    // Even at live the engine plays somewhat before the buffered end. The largest such gap seen in
    // steady playback is kept as the lead, so it is not shown as being behind.
    if (atLiveEdge_ && started_ && p.playing() && !p.buffering())
      liveLead_ = std::max(liveLead_, end - position);
    next = behindAndWindow(position, end, parts_.services->timeshiftMinutes(),
                           atLiveEdge_ ? std::max(liveLead_, end - position) : liveLead_);
  }
  if (!shouldPublish(published_, next)) return;
  published_ = next;
  emit changed();
}

void ChannelPlayback::replayFrom(Micros from) {
  if (!open_ || !finished_) return;
  const Micros length = length_;
  // Stays at least one second before the end, so the replay does not finish at once: with a length
  // of 600 s, 605 s becomes 599 s. A stream shorter than a second starts at 0.
  from = std::clamp(from, Micros(0), std::max(length - std::chrono::seconds(1), Micros(0)));
  // This clears `length_`, `replaying_` and `resumeAt_`, so the length is saved above and all
  // three are set again after it.
  openLink(false);
  if (!open_ || locked_) return;
  replaying_ = true;
  length_ = length;
  if (from > Micros(0)) resumeAt_ = from;
  published_ = {length - from, length};
  emit changed();
}

void ChannelPlayback::goLive() {
  if (!open_ || parts_.player->onDemand()) return;
  auto &p = *parts_.player;
  atLiveEdge_ = true;
  // One second before the buffered end, so the player has something left to play. `behind` is
  // published as zero at once, without waiting for the next position.
  p.seek(p.bufferedEnd() - 1.0);
  p.play();
  published_.behind = Micros(0);
  emit changed();
}

void ChannelPlayback::seekBy(Micros delta) {
  if (!open_) return;
  if (finished_) {
    replayFrom(length_ + delta);
    emit controlsRequested();
    return;
  }
  auto &p = *parts_.player;
  const bool wasPlaying = p.playing();
  const Micros end = microsFromSeconds(p.onDemand() ? p.duration() : p.bufferedEnd());
  Micros target = microsFromSeconds(p.position()) + delta;
  // The upper limit comes first and zero last, so a buffer shorter than a second gives 0, not a
  // negative target. At position 50 s with the end at 60 s, a step of +30 s lands at 59 s.
  target = std::min(target, end - std::chrono::seconds(1));
  target = std::max(target, Micros(0));
  atLiveEdge_ = false;
  p.seek(secondsOf(target));
  if (!wasPlaying) p.play();
  emit controlsRequested();
}

void ChannelPlayback::seekBehind(Micros behind) {
  if (!open_) return;
  if (finished_) {
    replayFrom(length_ - behind);
    emit controlsRequested();
    return;
  }
  auto &p = *parts_.player;
  if (p.onDemand()) {
    // The bar's end is the stream's end: behind counts back from its length.
    p.seek(secondsOf(std::max(microsFromSeconds(p.duration()) - behind, Micros(0))));
    if (!p.playing()) p.play();
    emit controlsRequested();
    return;
  }
  // A point this close to live is treated as live, which also sets `atLiveEdge_` again.
  if (behind <= std::chrono::seconds(2)) {
    goLive();
    return;
  }
  // The seek subtracts the lead as well, to match what updateBehind() shows: with the buffered end
  // at 100 s, a lead of 3 s and 30 s behind, it goes to 67 s.
  atLiveEdge_ = false;
  // Behind as the page shows it: from the point the engine plays at live.
  p.seek(secondsOf(microsFromSeconds(p.bufferedEnd()) - liveLead_ - behind));
  if (!p.playing()) p.play();
  emit controlsRequested();
}

}  // namespace solvane

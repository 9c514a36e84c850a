// The player page's rules over a fake player and timers moved by hand.

#include "core/http/http_client.h"
#include "domain/player/channel_playback.h"
#include "domain/player/timeshift.h"
#include "features/player/fake_parts.h"
#include "features/player/fake_player.h"
#include "media/mpv_names.h"
#include "support/wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::FakeCaptions;
using test::FakeFinder;
using test::FakePlayer;
using test::FakeServices;
using test::ManualClock;
using test::Texts;
using ::testing::ElementsAre;

// Checks the playback's rules for link failover, replacement search, locking, history, screen wake
// and seeking, along with the timeshift arithmetic beneath them. begin() starts a playback over a
// list of channels; the tests then send engine reports through the fake player and move the manual
// clock to let timers expire. Results are read from the playback's getters, its signals and what
// the fakes recorded. A search ends in two steps: the finder is given its answer, then settle()
// runs the event loop before the outcome is read. The fakes outlive a playback within a test, so
// loops over cases reset the playback and, where it matters, the records too.
constexpr std::size_t kWatchdog = 0, kStall = 1;

// The URL doubles as the name, so a short word such as "found1" identifies a row in the checks.
Channel row(const QString &url, std::optional<QString> referrer = {}) {
  Channel c;
  c.setUrl(url);
  c.setName(url);
  c.referrer = std::move(referrer);
  return c;
}

// The name is the key in capitals, which is why channel "k" shows up as "K" in log lines, history
// and snack bars.
MergedChannelPtr channel(const QString &key, const QStringList &urls) {
  auto m = std::make_shared<MergedChannel>();
  m->key = key;
  m->name = key.toUpper();
  for (const auto &u : urls) m->links.push_back({std::make_shared<const Channel>(row(u)), nullptr});
  return m;
}

class PlayerRules : public ::testing::Test {
 protected:
  void begin(MergedChannelList list, int index = 0) {
    // On a second call the new playback is built before the old one is destroyed. Callers reset it
    // first, so that two never share the player and timers.
    playback = std::make_unique<ChannelPlayback>(
        ChannelPlayback::Parts{&player, services, finder, &captions, &clock, &texts}, std::move(list), index);
    playback->start();
  }
  // The clock hands out timers by position, so this and stall() hold only while the playback's
  // watchdog and stall timers sit at 0 and 1.
  ManualClock::Timer &watchdog() { return clock.at(kWatchdog); }
  ManualClock::Timer &stall() { return clock.at(kStall); }
  void settle() { QCoreApplication::processEvents(); }

  ManualClock clock;
  FakePlayer player;
  std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
  std::shared_ptr<FakeFinder> finder = std::make_shared<FakeFinder>();
  FakeCaptions captions;
  Texts texts;
  // Last member, so it goes first on teardown, while the parts it points to still exist.
  std::unique_ptr<ChannelPlayback> playback;
};

TEST_F(PlayerRules, WatchdogGivesTwelveSecondsPerLinkAndTwentyFiveToTheLast) {
  struct Case {
    QStringList links;
    std::vector<std::chrono::milliseconds> watchdogs;
  };
  for (const auto &c : {Case{{"a"}, {25s}}, Case{{"a", "b", "c"}, {12s, 12s, 25s}}}) {
    SCOPED_TRACE(c.links.join(',').toStdString());
    player.calls.clear();
    begin({channel("k", c.links)});
    for (std::size_t i = 0; i < c.watchdogs.size(); ++i) {
      ASSERT_TRUE(watchdog().active());
      EXPECT_EQ(watchdog().interval(), c.watchdogs[i]);
      // Stops 1 ms short to show the link is still given its time; the next millisecond uses it
      // up. With three links that is 12 s, 12 s, then 25 s for the last.
      clock.advance(c.watchdogs[i] - 1ms);
      EXPECT_EQ(playback->linkIndex(), static_cast<int>(i));
      clock.advance(1ms);
    }
    EXPECT_EQ(player.opened(), c.links);
    EXPECT_EQ(finder->runs, 1);  // the last link's watchdog starts the search
    finder->answer({});
    settle();
    EXPECT_TRUE(playback->failed());
    playback.reset();
    // The finder is shared by both cases, so its count must go back to zero for the check of one
    // run per playback.
    finder->runs = 0;
  }
}

TEST_F(PlayerRules, FailoverShowsTheNoticeForThreeSeconds) {
  begin({channel("k", {"a", "b", "c"})});
  player.reportError("http: HTTP error 404 Not Found");
  EXPECT_EQ(playback->notice(), QStringLiteral("Link failed, switching to backup (2/3)"));
  clock.advance(2999ms);
  EXPECT_TRUE(playback->notice());
  clock.advance(1ms);
  EXPECT_FALSE(playback->notice());
}

TEST_F(PlayerRules, ErrorWordsFailALinkOnlyBeforeItStarted) {
  struct Case {
    const char *message;
    bool fails;
  };
  // A failing message moves from link 0 to link 1. The audio message shows that an error without
  // such words leaves the link alone.
  const Case cases[] = {{"http: HTTP error 404 Not Found", true}, {"Server returned 403 Forbidden", true},
                        {"loading failed: loading failed", true}, {"Unrecognized file format", true},
                        {"ffmpeg: Error opening input", true},    {"Audio device underrun", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    begin({channel("k", {"a", "b"})});
    player.reportError(QString::fromLatin1(c.message));
    EXPECT_EQ(playback->linkIndex(), c.fails ? 1 : 0);
    playback.reset();
  }
  begin({channel("k", {"a", "b"})});
  player.startPicture();
  // The same words that failed the link above are only logged once the picture has started.
  player.reportError("http: HTTP error 404 Not Found");
  EXPECT_EQ(playback->linkIndex(), 0);
  EXPECT_TRUE(services->logLines.last().startsWith("player error [K] http: HTTP error 404"));
  // The log keeps the host and file name but masks the login before the host, the same login
  // repeated in the path, and the token's value.
  player.reportError("stream: Failed to open http://me:pw@tv.example/live/me/pw/7.ts?token=t1");
  EXPECT_EQ(services->logLines.last(),
            "player error [K] stream: Failed to open http://***@tv.example/live/***/***/7.ts?token=***");
}

TEST_F(PlayerRules, BufferingFailsAStartedLinkAfterFifteenSeconds) {
  begin({channel("k", {"a", "b"})});
  player.reportBuffering(true);  // before the start: left to the watchdog
  EXPECT_FALSE(stall().active());
  player.startPicture();
  // Ends the buffering reported before the start, so that the next report is a new one the stall
  // timer can react to.
  player.reportBuffering(false);
  player.reportBuffering(true);
  clock.advance(14900ms);
  player.reportBuffering(false);  // ended within 15 s
  // Had the timer kept running after 14.9 s, it would fire 0.1 s into this wait and reopen the
  // link.
  clock.advance(20s);
  EXPECT_EQ(playback->linkIndex(), 0);
  player.reportBuffering(true);
  clock.advance(15s);
  EXPECT_TRUE(playback->reconnecting());  // the same link again first
  clock.advance(1s);
  EXPECT_EQ(playback->linkIndex(), 0);
  EXPECT_EQ(player.opened(), (QStringList{"a", "a"}));
}

TEST_F(PlayerRules, EndOfAStartedStreamReopensTheLink) {
  begin({channel("k", {"a", "b"})});
  player.startPicture();
  player.reportEnd();
  // One second covers the first reconnect delay.
  clock.advance(1s);
  EXPECT_EQ(player.opened(), (QStringList{"a", "a"}));
}

TEST_F(PlayerRules, OneSearchPerChannelAndTryAgainGoesOnIntoTheFoundLinks) {
  // The finder answers with URLs, and these rows are what they are matched against. "x" is stored
  // but not in the answer, so it must not become a link.
  services->rows = {row("x"), row("found1"), row("found2")};
  begin({channel("k", {"a", "b"})});
  // "a" gets 12 s and "b", as the last link, 25 s; the search starts when both are used up.
  clock.advance(12s + 25s);
  ASSERT_EQ(finder->runs, 1);
  EXPECT_TRUE(playback->searching());
  EXPECT_FALSE(playback->failed());
  finder->answer({"found1", "found2"});
  settle();
  EXPECT_FALSE(playback->searching());
  EXPECT_EQ(playback->notice(), QStringLiteral("Found 2 replacement links, trying them…"));
  // The found links are appended after "a" and "b", so playback goes on at index 2 instead of
  // starting over.
  EXPECT_EQ(playback->linkIndex(), 2);
  EXPECT_EQ(playback->channel().links.size(), 4u);
  EXPECT_EQ(playback->channel().key, "k");
  clock.advance(12s + 25s);  // both found links fail: no second search
  EXPECT_EQ(finder->runs, 1);
  EXPECT_TRUE(playback->failed());

  player.calls.clear();
  playback->retry();
  EXPECT_FALSE(playback->failed());
  // A retry walks the grown list from its first link: three links at 12 s and the last at 25 s, 61
  // s in all. The search was already spent, so its end is the error view.
  clock.advance(12s * 3 + 25s);
  EXPECT_EQ(player.opened(), (QStringList{"a", "b", "found1", "found2"}));
  EXPECT_TRUE(playback->failed());
  EXPECT_EQ(finder->runs, 1);
}

TEST_F(PlayerRules, ASearchThatFindsNothingOrFailsEndsInTheErrorView) {
  begin({channel("k", {"a"})});
  player.reportError("loading failed");
  // No stored row has this URL, so the answer counts as having found nothing.
  finder->answer({"not-stored"});
  settle();
  EXPECT_TRUE(playback->failed());
  EXPECT_FALSE(playback->notice());
}

TEST_F(PlayerRules, ASwitchDuringTheSearchDropsItsResult) {
  services->rows = {row("found")};
  begin({channel("k", {"a"}), channel("m", {"m1"})});
  player.reportError("loading failed");
  ASSERT_TRUE(playback->searching());
  playback->switchBy(+1);
  EXPECT_EQ(player.opened().last(), "m1");
  EXPECT_TRUE(playback->searching());  // the bubble stays until the search ends
  finder->answer({"found"});
  settle();
  EXPECT_FALSE(playback->searching());
  EXPECT_FALSE(playback->failed());
  EXPECT_EQ(player.opened().last(), "m1");
  // The late result is dropped altogether: it is added neither to the channel that was searched
  // for nor to the one now playing.
  EXPECT_EQ(playback->channels()[0]->links.size(), 1u);
  EXPECT_EQ(playback->channels()[1]->links.size(), 1u);
}

TEST_F(PlayerRules, ALastLinkThatStartsDuringTheSearchKeepsPlaying) {
  services->rows = {row("found")};
  begin({channel("k", {"a"})});
  clock.advance(25s);
  ASSERT_TRUE(playback->searching());
  player.startPicture();  // late, but playing now
  finder->answer({"found"});
  settle();
  EXPECT_FALSE(playback->searching());
  EXPECT_FALSE(playback->failed());
  EXPECT_EQ(player.opened(), QStringList{"a"});
  EXPECT_EQ(playback->linkIndex(), 0);
  // The found link is still kept as a backup at index 1, although the playing link is not
  // interrupted for it.
  ASSERT_EQ(playback->channel().links.size(), 2u);
  EXPECT_EQ(playback->channel().links[1].channel->url().toString(), "found");
}

TEST_F(PlayerRules, ALockedChannelOpensNothingAndArmsNothing) {
  services->lockedAll = true;
  begin({channel("k", {"a", "b"})});
  EXPECT_TRUE(playback->locked());
  EXPECT_FALSE(playback->buffering());
  EXPECT_TRUE(player.opened().isEmpty());
  EXPECT_FALSE(watchdog().active());
  EXPECT_TRUE(captions.followed.isEmpty());
  // Longer than any watchdog, so a timer armed by mistake would have moved the link index.
  clock.advance(60s);
  EXPECT_EQ(playback->linkIndex(), 0);
  services->lockedAll = false;  // a correct PIN, then Unlock
  playback->open();
  EXPECT_FALSE(playback->locked());
  EXPECT_EQ(player.opened(), QStringList{"a"});
  EXPECT_EQ(captions.followed, QStringList{"a"});
}

TEST_F(PlayerRules, HistoryCountsOnlyWhileStartedAndPlaying) {
  begin({channel("k", {"a"})});
  clock.advance(20s);  // not started
  EXPECT_TRUE(services->history.empty());
  // Written straight to the fake without a reportPlaying, so the history has to go by the player's
  // own state.
  player.playing_ = true;
  player.startPicture();
  clock.advance(20s);
  player.playing_ = false;  // paused
  clock.advance(40s);
  using H = std::tuple<QString, QString, std::int64_t>;
  // Only the 20 s between start and pause count; the 20 s before the start and the 40 s paused add
  // no entry.
  EXPECT_THAT(services->history, ElementsAre(H{"k", "K", 0}, H{"k", "K", 20}));
}

TEST_F(PlayerRules, EveryPropertyIsSetBeforeTheFirstOpen) {
  services->minutes = 60;
  begin({channel("k", {"a"})});
  // ElementsAre fixes both the order and the complete set, so a property added before the open has
  // to be listed here. The 60 minutes set above give the back buffer of 1073741824 bytes.
  EXPECT_THAT(player.calls,
              ElementsAre(QString("set user-agent=") + kHttpUserAgent, "set network-timeout=20",
                          "add reconnect=1,reconnect_streamed=1,reconnect_delay_max=5", "set cache=yes",
                          "set demuxer-seekable-cache=yes", "set demuxer-max-back-bytes=1073741824",
                          "set demuxer-max-bytes=67108864", "set force-seekable=yes", "open a"));
}

TEST_F(PlayerRules, DataSaverCapsTheBitRateOffUnmeteredNetworks) {
  struct Case {
    bool saver, unmetered, capped;
  };
  for (const auto &c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
    services->saver = c.saver;
    services->unmetered = c.unmetered;
    // Keeps a cap set in an earlier case from being read as this one's.
    player.properties.clear();
    begin({channel("k", {"a"})});
    EXPECT_EQ(player.stringProperty(mpvname::kHlsBitrate), c.capped ? "1500000" : "");
    playback.reset();
  }
}

TEST_F(PlayerRules, HidingWritesDeadRowsThenClosesOrMovesOn) {
  begin({channel("k", {"a", "b"})});
  QStringList snacks;
  int closes = 0;
  QObject::connect(playback.get(), &ChannelPlayback::snackBarRequested,
                   [&](const QString &t) { snacks << t; });
  QObject::connect(playback.get(), &ChannelPlayback::closeRequested, [&] { ++closes; });
  test::await(playback->hideBrokenChannel());
  // One row is saved per link. The assertion stops the test here, since saved[1] is read next.
  ASSERT_EQ(services->saved.size(), 2u);
  EXPECT_EQ(services->saved[1].url.value(), "b");
  EXPECT_EQ(services->saved[1].status.value(), "dead");
  EXPECT_EQ(snacks, QStringList{"\"K\" was hidden"});
  EXPECT_EQ(closes, 1);
  playback.reset();

  begin({channel("k", {"a"}), channel("m", {"m1"})});
  test::await(playback->hideBrokenChannel());
  // With another channel in the list the page moves on instead of closing. Index 1 shows that the
  // hidden channel keeps its place in the list.
  EXPECT_EQ(playback->index(), 1);
  EXPECT_EQ(player.opened().last(), "m1");
}

TEST(Timeshift, BackBytesFollowTheRewindSetting) {
  // The size is 512000 bytes for each second of rewind: 15 min is 900 s, so 460800000. It is held
  // between 33554432 and 1073741824, so 1 min (30720000) is raised to the lower bound and 60 min
  // (1843200000) is cut to the upper.
  const std::pair<int, std::int64_t> cases[] = {{0, 33554432},   {1, 33554432},    {15, 460800000},
                                                {30, 921600000}, {60, 1073741824}, {90, 1073741824}};
  for (const auto &[minutes, bytes] : cases) EXPECT_EQ(timeshiftBackBytes(minutes), bytes) << minutes;
}

TEST(Timeshift, BehindAndWindowArePublishedOnWholeSecondAndFiveSecondSteps) {
  const auto s = [](double v) { return microsFromSeconds(v); };
  // Position ahead of the buffered end: behind is zero; the window stops at the setting.
  EXPECT_EQ(behindAndWindow(s(50), s(40), 30).behind, Micros(0));
  // 4000 s are buffered, but 60 minutes allow 3600 s; below, 90 minutes cut 6000 s to 5400 s.
  EXPECT_EQ(behindAndWindow(s(10), s(4000), 60).window, s(3600));
  EXPECT_EQ(behindAndWindow(s(10), s(6000), 90).window, s(5400));
  struct Case {
    BehindWindow published, next;
    bool publish;
  };
  // Each value is compared with the one last published, in both directions for behind. A window of
  // 21.9 s is 4.9 s past 17 s and stays quiet, while 22 s reaches the 5 s step.
  const Case cases[] = {
      {{s(5), s(17)}, {s(5.9), s(17)}, false},  // behind drifts by 0.9 s
      {{s(5), s(17)}, {s(6), s(17)}, true},     // exactly 1.0 s
      {{s(5), s(17)}, {s(4), s(17)}, true},
      {{s(5), s(17)}, {s(5), s(21.9)}, false},  // window grows from 17 s
      {{s(5), s(17)}, {s(5), s(22)}, true},
  };
  for (const auto &c : cases) EXPECT_EQ(shouldPublish(c.published, c.next), c.publish);
}

TEST_F(PlayerRules, TrackingPublishesThroughThePage) {
  begin({channel("k", {"a"})});
  player.reportPlaying(false);  // paused: no longer at the point the engine chose
  player.reportTimes(10, 15);
  EXPECT_EQ(playback->behind(), 5s);
  EXPECT_EQ(playback->window(), 15s);
  // Behind is now 5.4 s and the window 15.9 s, both short of a step, so the earlier values stay
  // published.
  player.reportTimes(10.5, 15.9);
  EXPECT_EQ(playback->behind(), 5s);
}

// One status for each report that changes what the page shows, none for a
// report that leaves it as it was.
TEST_F(PlayerRules, TheStatusIsPublishedOnlyWhenItChanges) {
  begin({channel("k", {"a"})});
  std::vector<PlaybackStatus> published;
  // Connected after begin(), so what the start itself publishes is not counted.
  QObject::connect(playback.get(), &ChannelPlayback::statusChanged,
                   [&](const PlaybackStatus &status) { published.push_back(status); });
  struct Step {
    const char *name;
    std::function<void()> report;
    bool publishes;
  };
  // The steps build on one another and their order matters: "playing again" is silent only because
  // the engine already plays, and the last step needs the notice shown before it.
  const Step steps[] = {
      {"the picture starts", [&] { player.startPicture(); }, true},
      {"the engine plays", [&] { player.reportPlaying(true); }, true},
      {"other tracks", [&] { emit player.tracksChanged({}); }, false},
      {"playing again", [&] { player.reportPlaying(true); }, false},
      {"a pause", [&] { player.reportPlaying(false); }, true},
      {"5 s behind", [&] { player.reportTimes(10, 15); }, true},
      {"a notice", [&] { playback->showNotice(QStringLiteral("n")); }, true},
      {"the same notice", [&] { playback->showNotice(QStringLiteral("n")); }, false},
      {"its 3 s", [&] { clock.advance(3s); }, true},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t before = published.size();
    step.report();
    ASSERT_EQ(published.size() - before, step.publishes ? 1u : 0u);
    ASSERT_FALSE(published.empty());
    // Also holds after a silent step: the getter must not run ahead of what listeners were last
    // told.
    EXPECT_EQ(playback->status(), published.back());
  }
  const PlaybackStatus &last = published.back();
  EXPECT_TRUE(last.started);
  EXPECT_FALSE(last.playing);
  // From the report of position 10 and end 15, made while paused; the steps after it touched only
  // the notice.
  EXPECT_EQ(last.behind, 5s);
  EXPECT_EQ(last.window, 15s);
  EXPECT_TRUE(last.isBehindLive());
  EXPECT_TRUE(last.notice.isEmpty());
}

TEST(Timeshift, ClockTexts) {
  // Parts of a second are cut off, not rounded, so 59.9 gives 59. Hours appear from 3600 s on, and
  // 3725 s is 1 h, 2 min and 5 s. Zero keeps its minus sign.
  const std::pair<double, const char *> cases[] = {{5, "-00:05"},    {65, "-01:05"},     {3725, "-1:02:05"},
                                                   {59.9, "-00:59"}, {3600, "-1:00:00"}, {0, "-00:00"}};
  for (const auto &[seconds, text] : cases)
    EXPECT_EQ(formatBehind(microsFromSeconds(seconds)), text) << seconds;
  EXPECT_EQ(clockText(3600s), "1:00:00");
}

TEST_F(PlayerRules, SeekTargets) {
  struct Case {
    const char *what;
    double position, end;
    bool playing;
    std::function<void(ChannelPlayback &)> act;
    QStringList calls;
  };
  // Targets are held between 0 and one second before the end: 10 - 30 gives 0 and 95 + 10 gives
  // 99. A drag to 2 s behind counts as going live, so it seeks to 99 and sends "play" even while
  // playing; 3 s behind is an ordinary seek to 97. A paused player is sent "play" after the seek.
  const Case cases[] = {
      {"back 30 s from 10 s", 10, 100, true, [](auto &p) { p.seekBy(-30s); }, {"seek 0.0000"}},
      {"forward 10 s while 5 s behind", 95, 100, true, [](auto &p) { p.seekBy(10s); }, {"seek 99.0000"}},
      {"back 10 s while paused", 50, 100, false, [](auto &p) { p.seekBy(-10s); }, {"seek 40.0000", "play"}},
      {"drag to 2 s behind", 50, 100, true, [](auto &p) { p.seekBehind(2s); }, {"seek 99.0000", "play"}},
      {"drag to 3 s behind", 50, 100, true, [](auto &p) { p.seekBehind(3s); }, {"seek 97.0000"}},
      {"drag while paused", 50, 100, false, [](auto &p) { p.seekBehind(30s); }, {"seek 70.0000", "play"}},
      {"go live", 50, 100, false, [](auto &p) { p.goLive(); }, {"seek 99.0000", "play"}},
  };
  begin({channel("k", {"a"})});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // One playback serves every case, so position, end and playing state are set anew, and the
    // calls cleared, before acting.
    player.reportTimes(c.position, c.end);
    player.playing_ = c.playing;
    player.calls.clear();
    c.act(*playback);
    EXPECT_EQ(player.calls, c.calls);
  }
  EXPECT_EQ(playback->behind(), 0s);  // after going live
}

TEST_F(PlayerRules, TheScreenStaysAwakeOnlyWhileAChannelPlaysOrLoads) {
  player.playing_ = true;
  begin({channel("k", {"a"})});
  EXPECT_EQ(services->awake, std::vector<bool>{true});  // held while it loads
  player.startPicture();
  player.reportPlaying(false);  // paused
  player.reportPlaying(true);
  // The list holds changes, not repeated requests: the picture's start adds nothing to the hold
  // taken while loading.
  EXPECT_EQ(services->awake, (std::vector<bool>{true, false, true}));
  // Every link failed and the search found nothing: the error view lets go.
  playback->retry();
  // The retry opened the link afresh, so this error comes before a start again. It fails the only
  // link and starts the search.
  player.reportError("loading failed");
  finder->answer({});
  settle();
  ASSERT_TRUE(playback->failed());
  EXPECT_EQ(services->awake.back(), false);
  playback->end();
  EXPECT_EQ(services->awake.back(), false);
}

TEST_F(PlayerRules, TheEndStepStopsEverything) {
  begin({channel("k", {"a"})});
  playback->end();
  EXPECT_FALSE(watchdog().active());
  EXPECT_EQ(captions.stops, 1);
  EXPECT_EQ(services->awake, (std::vector<bool>{true, false}));
  // Well past the last link's 25 s: a watchdog left running would have started a search by now.
  clock.advance(60s);
  EXPECT_EQ(finder->runs, 0);
}

}  // namespace
}  // namespace solvane

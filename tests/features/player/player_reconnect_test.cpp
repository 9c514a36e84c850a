// A started live link that is lost, and the live point of timeshift, over a
// fake player and timers moved by hand.

#include "domain/player/channel_playback.h"
#include "features/player/fake_parts.h"
#include "features/player/fake_player.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// Drives a ChannelPlayback through the loss of a started stream and through timeshift, without
// real time or a real engine. begin() builds the playback over one channel and starts it, then
// play() reports the first picture and that the engine plays. From there the tests feed in reports
// such as an end, an error or new times, and move the clock by hand. They judge the outcome by the
// playback's getters and by the calls the fake player recorded, so tests that check later calls
// clear that record first.
MergedChannelPtr channel(const QStringList &urls) {
  auto m = std::make_shared<MergedChannel>();
  m->key = QStringLiteral("k");
  m->name = QStringLiteral("K");
  for (const auto &u : urls) {
    Channel row;
    row.setUrl(u);
    m->links.push_back({std::make_shared<const Channel>(row), nullptr});
  }
  return m;
}

class PlaybackLoss : public ::testing::Test {
 protected:
  void begin(const QStringList &links) {
    playback = std::make_unique<ChannelPlayback>(
        ChannelPlayback::Parts{&player, services, finder, &captions, &clock, &texts},
        MergedChannelList{channel(links)}, 0);
    playback->start();
  }
  void play() {
    player.startPicture();
    player.reportPlaying(true);
  }

  test::ManualClock clock;
  test::FakePlayer player;
  std::shared_ptr<test::FakeServices> services = std::make_shared<test::FakeServices>();
  std::shared_ptr<test::FakeFinder> finder = std::make_shared<test::FakeFinder>();
  test::FakeCaptions captions;
  test::Texts texts;
  // Declared last so that it is destroyed first: it holds plain pointers to the player, captions,
  // clock and texts above.
  std::unique_ptr<ChannelPlayback> playback;
};

TEST_F(PlaybackLoss, ALostLinkIsReopenedThreeTimesWithBackOffThenTheNextOneOpens) {
  const std::vector<std::pair<const char *, std::function<void(test::FakePlayer &, test::ManualClock &)>>>
      losses = {
          {"end", [](auto &p, auto &) { p.reportEnd(); }},
          {"error end",
           [](auto &p, auto &) {
             // After the start an error alone does not fail the link; the end that follows is what
             // loses it.
             p.reportError("loading failed: unrecognized file format");
             p.reportEnd();
           }},
          {"stall",
           [](auto &p, auto &c) {
             p.reportBuffering(true);
             c.advance(kStallTime);
           }},
      };
  for (const auto &[what, lose] : losses) {
    SCOPED_TRACE(what);
    player.calls.clear();
    begin({"a", "b"});
    play();
    lose(player, clock);
    EXPECT_TRUE(playback->reconnecting());
    EXPECT_TRUE(playback->buffering());
    EXPECT_FALSE(playback->failed());
    EXPECT_EQ(playback->notice(), QStringLiteral("Reconnecting…"));
    // Round i starts with i + 1 opens and ends with i + 2. One millisecond short of the delay
    // nothing has happened yet, which pins each delay exactly. The error closing a round starts
    // the next delay, and after the last round it moves on to "b".
    for (std::size_t i = 0; i < std::size(kReconnectDelays); ++i) {
      clock.advance(kReconnectDelays[i] - 1ms);
      EXPECT_EQ(player.opened().size(), static_cast<qsizetype>(i + 1)) << i;
      clock.advance(1ms);
      ASSERT_EQ(player.opened().size(), static_cast<qsizetype>(i + 2)) << i;
      EXPECT_EQ(player.opened().last(), "a");
      // The server is gone: the reopen fails before it starts.
      player.reportError("http: HTTP error 404 Not Found");
    }
    EXPECT_EQ(player.opened(), (QStringList{"a", "a", "a", "a", "b"}));
    EXPECT_FALSE(playback->reconnecting());
    EXPECT_EQ(playback->notice(), QStringLiteral("Link failed, switching to backup (2/2)"));
    // The next begin() would build its playback before the assignment destroys this one, leaving
    // two on the same player and clock.
    playback.reset();
  }
}

TEST_F(PlaybackLoss, TheLastLinkLostForGoodEndsInTheErrorView) {
  begin({"a"});
  play();
  player.reportEnd();
  for (const auto delay : kReconnectDelays) {
    clock.advance(delay);
    clock.advance(kLastLinkWatchdog);  // the reopen shows nothing
  }
  ASSERT_EQ(finder->runs, 1);
  // The first open plus one for each of the three delays.
  EXPECT_EQ(player.opened().size(), 4);
  finder->answer({});
  QCoreApplication::processEvents();
  EXPECT_FALSE(playback->searching());
  EXPECT_TRUE(playback->failed());
}

TEST_F(PlaybackLoss, AReopenThatPlaysAgainGetsFreshAttempts) {
  begin({"a", "b"});
  play();
  player.reportEnd();
  clock.advance(kReconnectDelays[0]);
  player.reportError("http: HTTP error 404 Not Found");
  clock.advance(kReconnectDelays[1]);
  play();  // back
  EXPECT_FALSE(playback->reconnecting());
  player.reportEnd();
  // Waiting just the first delay again is enough for a fourth open of "a", so the two earlier
  // attempts no longer count.
  clock.advance(kReconnectDelays[0]);
  EXPECT_EQ(player.opened(), (QStringList{"a", "a", "a", "a"}));
}

TEST_F(PlaybackLoss, AnOnDemandStreamThatEndsStaysEnded) {
  begin({"a", "b"});
  play();
  player.reportOnDemand(60);
  player.reportEnd();
  clock.advance(60s);
  EXPECT_EQ(player.opened(), QStringList{"a"});
  EXPECT_FALSE(playback->reconnecting());
  EXPECT_FALSE(playback->failed());
}

TEST_F(PlaybackLoss, BehindCountsFromThePointTheEngineChoseToPlay) {
  begin({"a"});
  play();
  // A live HLS starts segments before the playlist's end and reads ahead.
  player.reportTimes(10, 22);
  // While playing live, the gap between position and end becomes the reference: first 12 s, now 26
  // - 11 = 15 s. Behind is measured beyond that gap, so it is 0.
  player.reportTimes(11, 26);
  EXPECT_EQ(playback->behind(), 0s);
  player.reportPlaying(false);
  // 31 - 11 = 20 s to the end, less the 15 s gap, leaves 5 s.
  player.reportTimes(11, 31);  // paused for 5 s
  EXPECT_EQ(playback->behind(), 5s);
  player.reportPlaying(true);
  player.reportTimes(12, 32);
  EXPECT_EQ(playback->behind(), 5s);
  playback->seekBy(-30s);
  player.reportTimes(0, 33);
  EXPECT_EQ(playback->behind(), 18s);
  player.calls.clear();
  // The live point is 33 - 15 = 18, so 10 s behind it is 8.
  playback->seekBehind(10s);  // the bar's behind is the page's
  EXPECT_EQ(player.calls, QStringList{"seek 8.0000"});
  playback->goLive();
  EXPECT_EQ(playback->behind(), 0s);
  player.reportTimes(32, 40);
  EXPECT_EQ(playback->behind(), 0s);
}

TEST_F(PlaybackLoss, AnOnDemandStreamSeeksInItsLength) {
  begin({"a"});
  play();
  player.reportOnDemand(60);
  player.reportTimes(18, 60);
  EXPECT_EQ(playback->behind(), 42s);
  EXPECT_EQ(playback->window(), 60s);
  player.calls.clear();
  // On demand counts from the plain end, 60 - 2 = 58, without the jump to live a small value
  // causes on a live stream. The later 18 + 100 is held to one second before the end, 59.
  playback->seekBehind(2s);  // near the end, not live
  playback->seekBehind(42s);
  playback->seekBy(100s);
  playback->goLive();  // nothing to go to
  EXPECT_EQ(player.calls, (QStringList{"seek 58.0000", "seek 18.0000", "seek 59.0000"}));
}

}  // namespace
}  // namespace solvane

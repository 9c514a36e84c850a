// Live streams on real libmpv: a live HLS whose window the loopback server
// moves on, a plain TS without a length, and what the page does when they
// stop, how far behind live it reads, and timeshift in the back buffer.

#include "domain/player/channel_playback.h"
#include "domain/player/player_overlays.h"
#include "features/player/fake_parts.h"
#include "features/player/live_hls.h"
#include "features/player/real_playback.h"
#include "features/player/test_media.h"
#include "media/mpv_player.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QFile>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

PlayerOptions headless() { return test::headlessOptions(); }

MergedChannelList oneChannel(const QUrl &url) {
  auto m = std::make_shared<MergedChannel>();
  m->key = QStringLiteral("live");
  m->name = QStringLiteral("Live");
  Channel row;
  row.setUrl(url.toString());
  m->links.push_back({std::make_shared<const Channel>(row), nullptr});
  return {m};
}

class LivePlayback : public ::testing::Test {
 protected:
  void begin(const QUrl &url) {
    playback = std::make_unique<ChannelPlayback>(
        ChannelPlayback::Parts{&player, services, finder, &captions, &timers, &texts}, oneChannel(url), 0);
    QObject::connect(playback.get(), &ChannelPlayback::changed, [this] {
      if (playback->notice()) notices << *playback->notice();
    });
    playback->start();
  }
  [[nodiscard]] bool live() const { return !behindLive(playback->behind()); }

  test::HttpServer server;
  MpvPlayer player{headless()};
  QtTimerFactory timers;
  std::shared_ptr<test::FakeServices> services = std::make_shared<test::FakeServices>();
  std::shared_ptr<test::FakeFinder> finder = std::make_shared<test::FakeFinder>();
  test::FakeCaptions captions;
  test::Texts texts;
  std::unique_ptr<ChannelPlayback> playback;
  QStringList notices;
};

TEST_F(LivePlayback, ALiveStreamThatStopsIsReopenedThenEndsInTheErrorView) {
  test::LiveHls hls(server);
  QFile clip(test::TestMedia::get().path(QStringLiteral("clip.ts")));
  ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
  // A plain TS served as live (no length), once: later requests find nothing.
  // The count outlives this body: the player may still ask after it returns.
  auto tsRequests = std::make_shared<std::atomic<int>>(0);
  server.route("/live.ts", [tsRequests, body = clip.readAll()](const test::RecordedRequest &) {
    if ((*tsRequests)++ > 0) return test::Reply{.status = 404, .body = "gone"};
    return test::Reply{.body = body, .headers = {{"Content-Type", "video/mp2t"}}, .noLength = true};
  });
  struct Case {
    const char *path;
    QByteArray requested;
    std::function<void()> stop;
  };
  const Case cases[] = {{"/live/index.m3u8", "/live/index.m3u8", [&] { hls.goAway(); }},
                        {"/live.ts", "/live.ts", [] {}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    notices.clear();
    begin(server.url(QString::fromLatin1(c.path)));
    ASSERT_TRUE(test::waitUntil([&] { return playback->started(); }, 30s));
    EXPECT_FALSE(player.onDemand());
    c.stop();
    const auto before = server.requestsTo(c.requested).size();
    ASSERT_TRUE(test::waitUntil(
        [&] {
          if (finder->pending) finder->answer({});
          return playback->failed();
        },
        60s));
    EXPECT_GE(server.requestsTo(c.requested).size(), before + kReconnectAttempts);
    EXPECT_TRUE(notices.contains(QStringLiteral("Reconnecting…")));
    EXPECT_EQ(finder->runs, 1);
    EXPECT_FALSE(playback->reconnecting());
    playback.reset();
    finder->runs = 0;
  }
}

TEST_F(LivePlayback, AFreshTuneToALiveHlsReadsLive) {
  test::LiveHls hls(server);
  begin(server.url(QStringLiteral("/live/index.m3u8")));
  // The engine plays a few segments before the end of the playlist it read
  // and reads ahead to that end.
  ASSERT_TRUE(test::waitUntil(
      [&] { return playback->started() && player.bufferedEnd() - player.position() >= 3.5; }, 30s));
  EXPECT_FALSE(player.onDemand());
  EXPECT_TRUE(live()) << secondsOf(playback->behind());
}

TEST_F(LivePlayback, AnOnDemandHlsShowsItsPositionAndLength) {
  test::LiveHls hls(server);
  begin(server.url(QStringLiteral("/vod/index.m3u8")));
  ASSERT_TRUE(test::waitUntil([&] { return playback->started() && player.onDemand(); }, 30s));
  const double length = test::LiveHls::kSegments * test::LiveHls::kSegmentSeconds;
  ASSERT_TRUE(test::waitUntil([&] { return std::abs(secondsOf(playback->window()) - length) < 1; }));
  player.pause();
  ASSERT_TRUE(test::waitUntil([&] { return !player.playing(); }));
  playback->seekBehind(microsFromSeconds(length - 42));  // plays again
  ASSERT_TRUE(test::waitUntil([&] { return std::abs(player.position() - 42) < 1.5 && player.playing(); }));
  EXPECT_TRUE(test::waitUntil([&] {
    return std::abs(secondsOf(playback->window() - playback->behind()) - player.position()) < 1.5;
  }));
}

// The engine lets go of an on-demand stream at its end; the bar keeps its
// length, a seek back and Play open the stream again.
TEST_F(LivePlayback, AnOnDemandHlsThatEndedSeeksAndPlaysAgain) {
  test::LiveHls hls(server);
  begin(server.url(QStringLiteral("/vod/index.m3u8")));
  ASSERT_TRUE(test::waitUntil([&] { return playback->started() && player.onDemand(); }, 30s));
  const double length = test::LiveHls::kSegments * test::LiveHls::kSegmentSeconds;
  const auto runToTheEnd = [&] {
    playback->seekBehind(microsFromSeconds(1));
    return test::waitUntil([&] { return playback->finished(); }, 30s);
  };
  const auto barIsWhole = [&] {
    return playback->status().onDemand && std::abs(secondsOf(playback->status().window) - length) < 1;
  };
  ASSERT_TRUE(runToTheEnd());
  EXPECT_TRUE(barIsWhole()) << secondsOf(playback->status().window);
  EXPECT_EQ(playback->status().behind, Micros(0));
  EXPECT_FALSE(playback->failed());

  // Left from the end: ten seconds before it, playing.
  playback->seekBy(-10s);
  EXPECT_TRUE(barIsWhole());
  ASSERT_TRUE(test::waitUntil(
      [&] { return player.playing() && std::abs(player.position() - (length - 10)) < 1.5; }, 30s))
      << player.position();
  EXPECT_FALSE(playback->finished());

  // Play from the end: from the beginning.
  ASSERT_TRUE(runToTheEnd());
  playback->replayFrom(Micros(0));
  ASSERT_TRUE(
      test::waitUntil([&] { return player.playing() && player.position() < 5 && player.onDemand(); }, 30s))
      << player.position();
  EXPECT_TRUE(test::waitUntil(barIsWhole));
}

TEST_F(LivePlayback, TimeshiftPausesRewindsAndGoesBackToLive) {
  // Four times real time, in playback and in the window's growth.
  test::LiveHls hls(server, 2.0);
  player.setStringProperty(QStringLiteral("speed"), QStringLiteral("4"));
  begin(server.url(QStringLiteral("/live/index.m3u8")));
  ASSERT_TRUE(test::waitUntil([&] { return playback->started() && player.position() > 40; }, 60s));
  EXPECT_TRUE(live()) << secondsOf(playback->behind());

  player.pause();
  ASSERT_TRUE(test::waitUntil([&] { return !player.playing() && !live(); }, 30s));
  const double paused = player.position();

  playback->seekBy(-30s);  // plays again
  ASSERT_TRUE(test::waitUntil([&] { return player.playing() && player.position() < paused - 20; }, 30s));
  // Segments arrive in bursts, so behind swings by a few seconds.
  EXPECT_TRUE(test::waitUntil([&] { return secondsOf(playback->behind()) >= 27; }))
      << secondsOf(playback->behind());
  EXPECT_FALSE(live());

  playback->goLive();
  ASSERT_TRUE(test::waitUntil([&] { return player.position() > paused; }, 30s));
  EXPECT_TRUE(test::waitUntil([&] { return live(); })) << secondsOf(playback->behind());
  EXPECT_TRUE(player.playing());
}

}  // namespace
}  // namespace solvane

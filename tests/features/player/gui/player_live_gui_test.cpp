// The player page on a live HLS and an on-demand HLS: the live tag after a
// fresh tune, the back-to-live chip after a pause, the reconnecting notice
// when the server goes away, and the position and length of an on-demand
// stream. Runs under Xvfb.

#include "features/player/gui/player_world.h"
#include "features/player/live_hls.h"
#include "media/media_player.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

class PlayerLiveGui : public ::testing::Test {
 protected:
  void SetUp() override {
    world.show({960, 540});
    ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
  }
  // The test pattern's address serves the live or the on-demand playlist.
  void openPatternAs(bool onDemand) {
    hls.servePlaylist("/hls/master.m3u8", onDemand);
    QMetaObject::invokeMethod(world.channelsTab(), "openPlayer", Q_ARG(QVariant, 0));
    ASSERT_TRUE(test::waitUntil([&] { return world.controller() != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return world.item("playerScreen")->hasActiveFocus(); }));
    ASSERT_TRUE(test::waitUntil([&] { return world.shown("playback", "started").toBool(); }, 30s));
  }
  [[nodiscard]] MediaPlayer *player() const {
    return qobject_cast<MediaPlayer *>(world.controller()->property("mediaPlayer").value<QObject *>());
  }
  [[nodiscard]] bool shown(const char *name) const {
    QQuickItem *i = world.item(name);
    return i && i->isVisible();
  }
  [[nodiscard]] QString text(const char *name) const {
    QQuickItem *i = world.item(name);
    return i ? i->property("text").toString() : QString();
  }

  test::PlayerWorld world{QStringLiteral("en")};
  test::LiveHls hls{world.server};
};

TEST_F(PlayerLiveGui, AFreshTuneReadsLiveAndAPauseOffersBackToLive) {
  openPatternAs(false);
  // The engine plays segments before the playlist's end and reads ahead.
  ASSERT_TRUE(test::waitUntil([&] { return player()->bufferedEnd() - player()->position() >= 3.5; }, 30s));
  EXPECT_TRUE(shown("liveTag"));
  EXPECT_FALSE(shown("backToLive"));
  QMetaObject::invokeMethod(world.controller("playback"), "pause");
  EXPECT_TRUE(test::waitUntil([&] { return shown("backToLive"); }, 20s));
  EXPECT_FALSE(shown("liveTag"));
  QTest::keyClick(&world.view, Qt::Key_L);
  EXPECT_TRUE(test::waitUntil([&] { return shown("liveTag") && player()->playing(); }));
}

TEST_F(PlayerLiveGui, AServerThatGoesAwayShowsReconnectingThenTheErrorView) {
  openPatternAs(false);
  hls.goAway();
  EXPECT_TRUE(
      test::waitUntil([&] { return shown("noticeBubble") && text("noticeBubble") == "Reconnecting…"; }, 30s))
      << text("noticeBubble").toStdString();
  EXPECT_TRUE(test::waitUntil([&] { return shown("playerErrorView"); }, 90s));
}

TEST_F(PlayerLiveGui, AnOnDemandStreamShowsItsPositionAndLength) {
  openPatternAs(true);
  ASSERT_TRUE(test::waitUntil([&] { return player()->onDemand() && shown("timeshiftBar"); }, 20s))
      << "on demand " << player()->onDemand() << ", window "
      << world.shown("playback", "windowSeconds").toDouble();
  EXPECT_FALSE(shown("liveTag"));
  EXPECT_FALSE(shown("backToLive"));
  EXPECT_EQ(text("timeshiftEnd"), "02:00");
  // The position as minutes and seconds, within the second it is published in.
  const auto shownSeconds = [&] {
    const QStringList parts = text("timeshiftStart").split(QLatin1Char(':'));
    return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -100;
  };
  EXPECT_TRUE(test::waitUntil([&] { return std::abs(shownSeconds() - player()->position()) <= 1.5; }))
      << text("timeshiftStart").toStdString() << " at " << player()->position();
}

TEST_F(PlayerLiveGui, AClickOnTheOnDemandBarSeeksThere) {
  openPatternAs(true);
  ASSERT_TRUE(test::waitUntil([&] { return player()->onDemand() && player()->duration() > 0; }, 20s));
  QMetaObject::invokeMethod(world.controller("overlays"), "showControls");
  ASSERT_TRUE(test::waitUntil([&] { return shown("timeshiftBar"); }));
  // The next frame lays the bar out as it stands.
  QSignalSpy frame(&world.view, &QQuickWindow::frameSwapped);
  ASSERT_TRUE(test::waitUntil([&] { return frame.count() > 0; }));
  // A press and a release in place, no drag between them.
  const double target = 0.75 * player()->duration();
  QTest::mouseClick(&world.view, Qt::LeftButton, {}, test::sliderPoint(world.item("timeshiftSlider"), 0.75));
  EXPECT_TRUE(test::waitUntil([&] { return std::abs(player()->position() - target) < 2; }))
      << player()->position() << " for " << target;
}

}  // namespace
}  // namespace solvane

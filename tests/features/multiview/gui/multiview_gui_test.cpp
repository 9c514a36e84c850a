// The multiview page over real libmpv players on loopback streams. Runs
// under Xvfb.

#include "features/multiview/gui/multiview_world.h"
#include "media/media_player.h"
#include "media/mpv_names.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace solvane {
namespace {

using namespace std::chrono_literals;

MediaPlayer *tilePlayer(QObject *controller, int position) {
  const QVariantList tiles = controller->property("tiles").toList();
  return qobject_cast<MediaPlayer *>(
      tiles.value(position).toMap().value(QStringLiteral("player")).value<QObject *>());
}

TEST(MultiviewGui, FourTilesPlayAndOnlyTheFocusedOneIsHeard) {
  test::MultiviewWorld world(QStringLiteral("en"));
  world.show({1280, 800});
  ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
  world.open();
  ASSERT_TRUE(test::waitUntil([&] { return world.controller() != nullptr; }));
  QObject *controller = world.controller();
  QMetaObject::invokeMethod(controller, "setLayout", Q_ARG(int, 1));
  // The HLS pattern and the plain MPEG-TS clip, two tiles each.
  const QVariant hls = world.channels.value(test::PlayerWorld::testPattern);
  const QVariant ts = world.channels.value(test::PlayerWorld::locked);
  // Tile 0 opens again, so every tile starts in this turn of the event loop.
  QMetaObject::invokeMethod(controller, "set", Q_ARG(int, 0), Q_ARG(QVariant, hls));
  QMetaObject::invokeMethod(controller, "set", Q_ARG(int, 1), Q_ARG(QVariant, ts));
  QMetaObject::invokeMethod(controller, "set", Q_ARG(int, 2), Q_ARG(QVariant, hls));
  QMetaObject::invokeMethod(controller, "set", Q_ARG(int, 3), Q_ARG(QVariant, ts));
  QMetaObject::invokeMethod(controller, "focusOn", Q_ARG(int, 2));

  // The clips are short: each tile's playing moment is caught as it comes.
  std::array<bool, 4> played{};
  std::array<MediaPlayer *, 4> players{};
  for (int i = 0; i < 4; ++i) {
    players[i] = tilePlayer(controller, i);
    ASSERT_NE(players[i], nullptr) << i;
    QObject::connect(players[i], &MediaPlayer::positionChanged, players[i], [&played, &players, i](double s) {
      if (s > 0 && players[i]->playing()) played[i] = true;
    });
  }
  ASSERT_TRUE(test::waitUntil([&] { return std::ranges::all_of(played, [](bool p) { return p; }); }, 30s))
      << played[0] << played[1] << played[2] << played[3];
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(players[i]->stringProperty(QString::fromLatin1(mpvname::kHlsBitrate)), QStringLiteral("min"));
    EXPECT_EQ(players[i]->stringProperty(QString::fromLatin1(mpvname::kVolume)).toDouble(),
              i == 2 ? 100.0 : 0.0);
  }
  EXPECT_EQ(world.server.requestsTo("/hls/master.m3u8").at(0).header("Referer"), "https://example.org/");
}

}  // namespace
}  // namespace solvane

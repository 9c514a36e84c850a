// The multiview page over real libmpv players on loopback streams. Runs
// under Xvfb.

#include "features/multiview/gui/multiview_world.h"
#include "features/player/gui/two_colour.h"
#include "media/media_player.h"
#include "media/mpv_names.h"
#include "support/contrast.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QSignalSpy>

#include <algorithm>
#include <array>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// Plays real streams in the multiview page and checks what a viewer would notice: picture, sound,
// orientation and a readable name. The tests drive the page through its controller's invokable
// methods and read the results from player properties, the visual tree and window grabs.
// tilePlayer goes through the controller's tiles property and gives null when the position or the
// player is absent. Streams start in their own time, so checks wait for a state and do not assume
// a fixed delay.
MediaPlayer *tilePlayer(QObject *controller, int position) {
  const QVariantList tiles = controller->property("tiles").toList();
  return qobject_cast<MediaPlayer *>(
      tiles.value(position).toMap().value(QStringLiteral("player")).value<QObject *>());
}

// Repeater delegates have no QObject parent: walk the visual tree.
const QQuickItem *findItem(const QQuickItem *from, const QString &name) {
  // A null start is returned as it is, so a page that does not exist yet simply gives null.
  if (!from || from->objectName() == name) return from;
  for (const QQuickItem *child : from->childItems()) {
    if (const QQuickItem *found = findItem(child, name)) return found;
  }
  return nullptr;
}

// More than a handful of colours among a grid of samples: a picture, not a
// plain box with a badge.
bool showsPicture(const QImage &shot, const QRectF &area) {
  QSet<QRgb> colours;
  for (int y = 1; y < 8; ++y) {
    for (int x = 1; x < 8; ++x) {
      // Samples lie at 1/8 to 7/8 of the width and height, 49 points that stay off the edges; in
      // an 800 x 400 area the first is 100, 50 from its corner. Scene coordinates serve directly
      // as image pixels, which fits a device pixel ratio of 1.
      const QPointF p(area.x() + area.width() * x / 8, area.y() + area.height() * y / 8);
      // The mask drops alpha and the low four bits of each colour, so slight shading does not
      // count as a new colour: 0x123456 and 0x1F3A5C both become 0x103050.
      colours.insert(shot.pixel(p.toPoint()) & 0xF0F0F0);
    }
  }
  return colours.size() >= 5;
}

TEST(MultiviewGui, FourTilesPlayAndOnlyTheFocusedOneIsHeard) {
  test::MultiviewWorld world(QStringLiteral("en"));
  world.show({1280, 800});
  // open() reads the channel list from the channels tab's controller, so the tab has to exist
  // first.
  ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
  world.open();
  ASSERT_TRUE(test::waitUntil([&] { return world.controller() != nullptr; }));
  QObject *controller = world.controller();
  QMetaObject::invokeMethod(controller, "setLayout", Q_ARG(int, 1));
  // Focused first, so the last tile's open is the last change of the page.
  QMetaObject::invokeMethod(controller, "focusOn", Q_ARG(int, 2));
  // The HLS pattern and the plain MPEG-TS clip, two tiles each.
  const QVariant hls = world.channels.value(test::PlayerWorld::testPattern);
  const QVariant ts = world.channels.value(test::PlayerWorld::locked);
  // Tile 0 opens again, so every tile starts in this turn of the event loop.
  QMetaObject::invokeMethod(controller, "set", Q_ARG(int, 0), Q_ARG(QVariant, hls));
  QMetaObject::invokeMethod(controller, "set", Q_ARG(int, 1), Q_ARG(QVariant, ts));
  QMetaObject::invokeMethod(controller, "set", Q_ARG(int, 2), Q_ARG(QVariant, hls));
  QMetaObject::invokeMethod(controller, "set", Q_ARG(int, 3), Q_ARG(QVariant, ts));

  // The clips are short: each tile's playing moment is caught as it comes.
  std::array<bool, 4> played{};
  std::array<MediaPlayer *, 4> players{};
  for (int i = 0; i < 4; ++i) {
    players[i] = tilePlayer(controller, i);
    ASSERT_NE(players[i], nullptr) << i;
    // A position above zero is not enough, since the player must also report that it is playing.
    // The flag is never cleared, so a clip that ends before the others start still counts. The
    // player is also the connection's context, which ends the connection with it.
    QObject::connect(players[i], &MediaPlayer::positionChanged, players[i], [&played, &players, i](double s) {
      if (s > 0 && players[i]->playing()) played[i] = true;
    });
  }
  // Each tile draws its picture too: the test pattern's colours inside its frame.
  std::array<bool, 4> pictured{};
  const QQuickItem *page = world.item("multiviewScreen");
  const auto all = [](const std::array<bool, 4> &a) {
    return std::ranges::all_of(a, [](bool b) { return b; });
  };
  // Each poll grabs the window anew and adds to the flags, so the four tiles need not show their
  // pictures in the same frame. On a timeout the message prints the flags, which tells a tile that
  // never played from one that played but was not drawn.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const QImage shot = world.view.grabWindow();
        for (int i = 0; i < 4; ++i) {
          const QQuickItem *tile = findItem(page, QStringLiteral("multiviewTile%1").arg(i));
          if (tile && showsPicture(shot, tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()))))
            pictured[i] = true;
        }
        return all(played) && all(pictured);
      },
      30s))
      << "played " << played[0] << played[1] << played[2] << played[3] << ", pictured " << pictured[0]
      << pictured[1] << pictured[2] << pictured[3];
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The setting is expected on every tile, including the two that play plain MPEG-TS.
    EXPECT_EQ(players[i]->stringProperty(QString::fromLatin1(mpvname::kHlsBitrate)), QStringLiteral("min"));
    // Tile 2 was focused before the channels were set, so this also shows that opening streams
    // afterwards does not move the sound.
    EXPECT_EQ(players[i]->stringProperty(QString::fromLatin1(mpvname::kVolume)).toDouble(),
              i == 2 ? 100.0 : 0.0);
  }
  EXPECT_EQ(world.server.requestsTo("/hls/master.m3u8").at(0).header("Referer"), "https://example.org/");

  // The full player takes the tile's channel alone.
  QMetaObject::invokeMethod(world.item("multiviewScreen"), "fullScreen", Q_ARG(QVariant, 1));
  QQuickItem *player = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (player = world.item("playerScreen")) != nullptr; }));
  // Tile 1 was given the MPEG-TS entry, so the list handed over must hold that one channel and not
  // the whole tab.
  const auto handed = player->property("channels").value<PlayerChannels>();
  ASSERT_EQ(handed.count(), 1);
  EXPECT_EQ(handed.at(0), ts.toMap().value(QStringLiteral("channel")).value<MergedChannelPtr>());
}

TEST(MultiviewGui, ATileDrawsItsPictureTheRightWayUp) {
  test::MultiviewWorld world(QStringLiteral("en"));
  // Replaces what the server gives for this path, and has to come before the page opens and tile 0
  // requests its stream.
  world.server.serveFile("/hls/master.m3u8", test::TestMedia::twoColour(), "video/mp2t");
  world.show({1280, 800});
  ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
  world.open();
  const QQuickItem *video = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    QQuickItem *tile = test::findVisual(world.item("multiviewScreen"), [](QQuickItem *i) {
      return i->objectName() == QLatin1String("multiviewTile0");
    });
    // inherits() compares the meta-object's class name, so the namespace belongs in the string. If
    // the class is renamed, the search finds nothing and the wait runs out.
    video = tile ? test::findVisual(tile, [](QQuickItem *i) { return i->inherits("solvane::MpvVideoItem"); })
                 : nullptr;
    return video != nullptr;
  }));
  QString seen;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // Any other answer means that the picture is not there yet, and polling goes on. "upside
        // down" ends the wait too, so a flipped picture fails at the comparison below at once and
        // not after 30 seconds.
        seen = test::twoColourOrientation(world.view.grabWindow(), video);
        return seen == QLatin1String("upright") || seen == QLatin1String("upside down");
      },
      30s))
      << seen.toStdString();
  EXPECT_EQ(seen.toStdString(), "upright");
}

// The channel's name stays legible over the brightest picture.
TEST(MultiviewGui, ATilesNameReadsOverAWhitePicture) {
  test::MultiviewWorld world(QStringLiteral("en"));
  world.show({1280, 800});
  ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
  world.open();
  QQuickItem *video = nullptr;
  QQuickItem *name = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    QQuickItem *tile = test::findVisual(world.item("multiviewScreen"), [](QQuickItem *i) {
      return i->objectName() == QLatin1String("multiviewTile0");
    });
    video = tile ? test::findVisual(tile, [](QQuickItem *i) { return i->inherits("solvane::MpvVideoItem"); })
                 : nullptr;
    name = tile ? test::findVisual(tile,
                                   [](QQuickItem *i) { return i->objectName() == QLatin1String("tileName"); })
                : nullptr;
    return video && name && !name->property("text").toString().isEmpty();
  }));
  // The page's push transition over.
  QQuickItem *page = world.item("multiviewScreen");
  // Measuring during the transition would grab a page that is shifted or partly transparent, and
  // the contrast would be wrong.
  ASSERT_TRUE(test::waitUntil([&] { return page->mapToScene({0, 0}).x() == 0 && page->opacity() == 1; }));
  QQmlComponent white(world.view.engine());
  white.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"white\" }", QUrl());
  std::unique_ptr<QQuickItem> picture(qobject_cast<QQuickItem *>(white.create()));
  ASSERT_NE(picture, nullptr);
  // The visual parent gives the rectangle something to fill and draws it over the video. It does
  // not take ownership: the unique_ptr still deletes the item.
  picture->setParentItem(video);
  // The spy exists before the update is requested, so the swap cannot be missed. The grab then
  // comes after a frame with the white item in the scene.
  QSignalSpy frame(&world.view, &QQuickWindow::frameSwapped);
  world.view.update();
  ASSERT_TRUE(test::waitUntil([&] { return frame.count() > 0; }));
  const QImage shot = world.view.grabWindow();
  EXPECT_GE(test::textContrast(shot, name), 4.5) << test::colourBehind(shot, name).name().toStdString();
}

}  // namespace
}  // namespace solvane

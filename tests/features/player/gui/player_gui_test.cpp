// The player page in the root application, opened from the channels tab,
// playing real streams through libmpv and the video item. Runs under Xvfb.

#include "features/player/gui/player_world.h"
#include "support/wait.h"

#include <QImage>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

class PlayerGui : public ::testing::Test {
 protected:
  void SetUp() override {
    world.show({960, 540});
    ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
  }
  void openPlayer(int index) {
    QMetaObject::invokeMethod(world.channelsTab(), "openPlayer", Q_ARG(QVariant, index));
    ASSERT_TRUE(test::waitUntil([&] { return world.controller() != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return world.item("playerScreen")->hasActiveFocus(); }));
  }
  bool state(const char *name) const { return world.controller()->property(name).toBool(); }

  test::PlayerWorld world{QStringLiteral("en")};
};

TEST_F(PlayerGui, TheTestPatternPlaysAndIsDrawn) {
  openPlayer(test::PlayerWorld::testPattern);
  ASSERT_TRUE(test::waitUntil([&] { return state("started"); }, 30s));
  // The pattern's colour bars reach the window: many distinct colours in the
  // middle band, which the black page and the controls alone never give.
  QSet<QRgb> colours;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const QImage picture = world.view.grabWindow();
        colours.clear();
        for (int x = 0; x < picture.width(); x += 8)
          colours.insert(picture.pixel(x, picture.height() / 3) & 0xF0F0F0);
        return colours.size() >= 6;
      },
      20s))
      << colours.size();
  EXPECT_FALSE(state("failed"));
  EXPECT_EQ(world.controller()->property("linkIndex").toInt(), 0);
  // The Referer of the channel row travels with the request.
  EXPECT_EQ(world.server.requestsTo("/hls/master.m3u8").at(0).header("Referer"), "https://example.org/");
}

TEST_F(PlayerGui, KeysSwitchToTheErrorViewAndToTheLockedView) {
  openPlayer(test::PlayerWorld::testPattern);
  QTest::keyClick(&world.view, Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return state("failed"); }, 30s))
      << world.controller()->property("index").toInt() << " searching " << state("searching") << " focus "
      << (world.view.activeFocusItem() ? world.view.activeFocusItem()->metaObject()->className() : "none");
  EXPECT_TRUE(world.item("playerErrorView")->isVisible());
  EXPECT_TRUE(world.item("tryAgainButton")->hasActiveFocus());
  QTest::keyClick(&world.view, Qt::Key_Return);  // Try again: the same 404, the error view again
  ASSERT_TRUE(test::waitUntil([&] { return state("failed"); }, 30s));

  QTest::keyClick(&world.view, Qt::Key_Escape);  // hand the keys back to the page
  world.item("playerScreen")->forceActiveFocus();
  QTest::keyClick(&world.view, Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return state("locked"); }));
  EXPECT_TRUE(world.item("playerLockedView")->isVisible());
  EXPECT_TRUE(world.item("unlockButton")->hasActiveFocus());
  EXPECT_TRUE(world.server.requestsTo("/clip.ts").empty());
}

}  // namespace
}  // namespace solvane

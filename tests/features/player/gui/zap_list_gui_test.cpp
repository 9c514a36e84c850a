// The zap list of the player page by keyboard and by mouse: rows keep the
// focus while the arrows walk them, Return picks the focused row, and the
// on-screen list button opens the list. Runs under Xvfb.

#include "features/player/gui/player_world.h"
#include "media/media_player.h"
#include "support/wait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

class ZapListGui : public ::testing::Test {
 protected:
  void SetUp() override {
    world.show({960, 540});
    ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
    QMetaObject::invokeMethod(world.channelsTab(), "openPlayer", Q_ARG(QVariant, 0));
    ASSERT_TRUE(test::waitUntil([&] { return world.controller() != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return world.item("playerScreen")->hasActiveFocus(); }));
  }
  QObject *controller() const { return world.controller(); }
  bool zapOpen() const { return world.shown("overlays", "zapOpen").toBool(); }
  // The zap row that holds the keyboard focus, or null.
  QQuickItem *focusedRow() const {
    for (QQuickItem *i = world.view.activeFocusItem(); i; i = i->parentItem()) {
      if (i->objectName() == QLatin1String("zapRow")) return i;
    }
    return nullptr;
  }
  int focusedIndex() const {
    QQuickItem *row = focusedRow();
    return row ? row->property("index").toInt() : -1;
  }

  test::PlayerWorld world{QStringLiteral("en"), 12};
};

TEST_F(ZapListGui, TheArrowsWalkTheRowsAndReturnPicksTheFocusedOne) {
  QTest::keyClick(&world.view, Qt::Key_C);
  ASSERT_TRUE(zapOpen());
  ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == 0; }));
  for (int expected = 1; expected <= 6; ++expected) {
    QTest::keyClick(&world.view, Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == expected; }))
        << "after Down to " << expected << ", at " << focusedIndex();
    EXPECT_TRUE(focusedRow()->property("focused").toBool());
  }
  QTest::keyClick(&world.view, Qt::Key_Up);
  ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == 5; }));
  QTest::keyClick(&world.view, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return controller()->property("index").toInt() == 5; }));
  EXPECT_FALSE(zapOpen());
  EXPECT_TRUE(world.item("playerScreen")->hasActiveFocus());

  // It opens again at the playing row; Up from the first row reaches the
  // close button, Down comes back, and the arrows stop at the last row.
  QTest::keyClick(&world.view, Qt::Key_C);
  ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == 5; }));
  for (int expected = 6; expected <= 8; ++expected) {
    QTest::keyClick(&world.view, Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == expected; })) << "after Down to " << expected;
  }
  for (int i = 0; i < 10; ++i) QTest::keyClick(&world.view, Qt::Key_Up);
  ASSERT_TRUE(test::waitUntil([&] { return world.item("zapClose")->property("focused").toBool(); }));
  QTest::keyClick(&world.view, Qt::Key_Left);
  EXPECT_TRUE(world.item("zapClose")->property("focused").toBool());
  QTest::keyClick(&world.view, Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == 0; }));
  for (int i = 0; i < 20; ++i) QTest::keyClick(&world.view, Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == 14; })) << focusedIndex();
  QTest::keyClick(&world.view, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return !zapOpen(); }));
  EXPECT_NE(world.item("playerScreen"), nullptr);
}

// The test pattern is an on-demand stream of six seconds. The pointer moves
// over the picture while the list is open, and the stream ends: the list
// keeps a focused row that the keys move and pick, and the controls stay
// hidden under it.
TEST_F(ZapListGui, AnEndingStreamAndThePointerLeaveTheListWorking) {
  auto *player = qobject_cast<MediaPlayer *>(controller()->property("mediaPlayer").value<QObject *>());
  bool ended = false;
  QObject::connect(player, &MediaPlayer::endReached, [&] { ended = true; });
  QTest::keyClick(&world.view, Qt::Key_C);
  ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == 0; }));
  QTest::keyClick(&world.view, Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == 1; }));
  for (const QPoint p : {QPoint(700, 300), QPoint(720, 320)}) QTest::mouseMove(&world.view, p);
  EXPECT_FALSE(world.shown("overlays", "controlsVisible").toBool());
  ASSERT_TRUE(test::waitFor(
      "the end, with the controls hidden",
      [&] { return ended && !world.shown("overlays", "controlsVisible").toBool(); }, 30s));
  ASSERT_TRUE(zapOpen());
  EXPECT_EQ(focusedIndex(), 1) << world.view.activeFocusItem();
  QTest::keyClick(&world.view, Qt::Key_Down);
  EXPECT_TRUE(test::waitFor(
      "the next row", [&] { return focusedIndex() == 2; }, 2s));
  QTest::keyClick(&world.view, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return controller()->property("index").toInt() == 2; }));
  EXPECT_FALSE(zapOpen());
  EXPECT_TRUE(world.item("playerScreen")->hasActiveFocus());
}

TEST_F(ZapListGui, TheListButtonOpensTheListAtTheFirstClick) {
  QQuickItem *button = world.item("channelListButton");
  ASSERT_NE(button, nullptr);
  const auto shown = [](QQuickItem *item) {
    double opacity = 1;
    for (QQuickItem *i = item; i; i = i->parentItem()) opacity *= i->opacity();
    return item->isVisible() && item->isEnabled() && opacity == 1.0;
  };
  const auto click = [&](QQuickItem *item) {
    QTest::mouseClick(&world.view, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  };
  // Twice: the pointer's movement shows the controls, the button is clicked
  // where it is; the list's close button closes it.
  for (int round = 0; round < 2; ++round) {
    QMetaObject::invokeMethod(world.controller("input"), "pointerMoved");
    ASSERT_TRUE(test::waitUntil([&] { return shown(button); }));
    click(button);
    ASSERT_TRUE(test::waitUntil([&] { return zapOpen(); })) << "round " << round;
    ASSERT_TRUE(test::waitUntil([&] { return focusedIndex() == 0; }));
    EXPECT_TRUE(world.item("zapList")->isVisible());
    click(world.item("zapClose"));
    ASSERT_TRUE(test::waitUntil([&] { return !zapOpen(); }));
  }
}

}  // namespace
}  // namespace solvane

// The player's controls by the arrow keys alone, in English and Hebrew, over
// an on-demand stream (so the timeshift bar shows): which control each arrow
// reaches, a walk over all of them from Select, and the focus ring of each
// over a white and a black picture.

#include "features/player/gui/player_world.h"
#include "features/player/live_hls.h"
#include "support/arrow_walk.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

class PlayerKeysGui : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    world.show({960, 540});
    ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
    hls.servePlaylist("/hls/master.m3u8", true);
    QMetaObject::invokeMethod(world.channelsTab(), "openPlayer", Q_ARG(QVariant, 0));
    ASSERT_TRUE(test::waitUntil([&] {
      QQuickItem *page = world.item("playerScreen");
      return page && world.view.activeFocusItem() == page;
    }));
    ASSERT_TRUE(test::waitFor(
        "the stream", [&] { return world.shown("playback", "started").toBool(); }, 30s));
    ASSERT_TRUE(test::waitFor(
        "the bar", [&] { return world.item("timeshiftBar")->isVisible(); }, 20s));
    // Entry: Select shows the controls with the focus on play.
    QTest::keyClick(&world.view, Qt::Key_Select);
    ASSERT_TRUE(test::waitFor("play focused", [&] { return test::focusedName(world.view) == "playButton"; }));
  }
  void showControls() {
    QMetaObject::invokeMethod(world.controller("overlays"), "showControls");
    test::waitUntil([&] { return world.item("playerControls")->opacity() == 1; }, 2s);
  }
  // A plain picture over the video, under the controls.
  std::unique_ptr<QQuickItem> picture(const char *colour) {
    QQmlComponent c(world.view.engine());
    c.setData(QByteArray("import QtQuick\nRectangle { anchors.fill: parent; color: \"") + colour + "\" }",
              QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(c.create()));
    item->setParentItem(world.item("playerVideo"));
    return item;
  }
  static bool rtl() { return QString::fromLatin1(GetParam()) == QLatin1String("he"); }

  test::PlayerWorld world{QString::fromLatin1(GetParam())};
  test::LiveHls hls{world.server};
};

TEST_P(PlayerKeysGui, EachArrowReachesTheControlTheEyeExpects) {
  // The bars and the seek buttons run left to right in every language; the
  // rest mirrors.
  const Qt::Key toEnd = rtl() ? Qt::Key_Left : Qt::Key_Right;
  const Qt::Key toStart = rtl() ? Qt::Key_Right : Qt::Key_Left;
  std::vector<test::KeyMove> moves = {
      {"playButton", Qt::Key_Down, "timeshiftSlider"},
      {"playButton", toEnd, "previousChannel"},
      {"playButton", Qt::Key_Up, "channelListButton"},
      {"timeshiftSlider", Qt::Key_Down, "back10"},
      {"timeshiftSlider", Qt::Key_Up, "playButton"},
      {"back10", Qt::Key_Up, "timeshiftSlider"},
      {"back30", Qt::Key_Right, "back10"},
      {"back10", Qt::Key_Right, "forward10"},
      {"recordButton", toEnd, "captionsButton"},
      {"captionsButton", toEnd, "settingsButton"},
      {"settingsButton", toEnd, "fullscreenButton"},
      {"fullscreenButton", toStart, "settingsButton"},
      {"fullscreenButton", Qt::Key_Up, "nextChannel"},
      {"nextChannel", Qt::Key_Up, "previousChannel"},
      {"previousChannel", Qt::Key_Up, "channelListButton"},
      {"channelListButton", Qt::Key_Up, "favoriteButton"},
      {"channelListButton", Qt::Key_Down, "previousChannel"},
      {"previousChannel", toStart, "playButton"},
      {"favoriteButton", toStart, "castButton"},
      {"castButton", toEnd, "favoriteButton"},
      {"backButton", Qt::Key_Down, "muteButton"},
      {"muteButton", Qt::Key_Up, "timeshiftSlider"},
  };
  if (rtl()) {
    // Mute stands at the right end of the bottom bar, record at the left.
    moves.push_back({"forward10", Qt::Key_Right, "muteButton"});
    moves.push_back({"back30", Qt::Key_Left, "recordButton"});
    moves.push_back({"recordButton", Qt::Key_Right, "back30"});
  } else {
    moves.push_back({"forward10", Qt::Key_Right, "recordButton"});
    moves.push_back({"back30", Qt::Key_Left, "muteButton"});
    moves.push_back({"recordButton", Qt::Key_Left, "forward10"});
  }
  EXPECT_TRUE(test::checkMoves(world.view, world.item("playerScreen"), moves, [&] { showControls(); }));
}

TEST_P(PlayerKeysGui, EveryControlIsReachedByArrowsAlone) {
  EXPECT_TRUE(test::walkReachesAll(world.view, world.item("playerControls"), [&] { showControls(); }));
}

TEST_P(PlayerKeysGui, TheFocusRingStandsOutOverAnyPicture) {
  QQuickItem *controls = world.item("playerControls");
  for (const char *colour : {"white", "black"}) {
    SCOPED_TRACE(colour);
    const auto backdrop = picture(colour);
    for (QQuickItem *c : test::enabledControls(controls)) {
      showControls();
      c->forceActiveFocus();
      QQuickItem *control = test::namedControl(c);
      ASSERT_TRUE(test::focusSettled(control));
      EXPECT_TRUE(test::ringStandsOut(test::freshFrame(world.view), control));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, PlayerKeysGui, ::testing::Values("en", "he"),
                         [](const auto &param) { return std::string(param.param); });

}  // namespace
}  // namespace solvane

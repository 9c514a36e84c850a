// The player page in the root application, opened from the channels tab,
// playing real streams through libmpv and the video item. Runs under Xvfb.

#include "features/player/gui/player_world.h"
#include "features/player/gui/two_colour.h"
#include "media/media_player.h"
#include "support/contrast.h"
#include "support/wait.h"

#include <QImage>
#include <QQmlComponent>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#include <unistd.h>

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
    // The page itself, not an item inside it: keys are the player's.
    ASSERT_TRUE(test::waitUntil([&] { return pageHoldsFocus(); }));
  }
  bool pageHoldsFocus() const {
    QQuickItem *page = world.item("playerScreen");
    return page && world.view.activeFocusItem() == page;
  }
  bool state(const char *view, const char *name) const { return world.shown(view, name).toBool(); }

  test::PlayerWorld world{QStringLiteral("en")};
};

TEST_F(PlayerGui, TheTestPatternPlaysAndIsDrawn) {
  openPlayer(test::PlayerWorld::testPattern);
  ASSERT_TRUE(test::waitUntil([&] { return state("playback", "started"); }, 30s));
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
  EXPECT_FALSE(state("playback", "failed"));
  EXPECT_EQ(world.shown("playback", "linkIndex").toInt(), 0);
  // The Referer of the channel row travels with the request.
  EXPECT_EQ(world.server.requestsTo("/hls/master.m3u8").at(0).header("Referer"), "https://example.org/");
}

// The engine's own probes write to the process's error output, past Qt's
// message handler: the file descriptor itself is caught.
TEST_F(PlayerGui, TheRendererProbesNoHardwareDecoder) {
  QTemporaryFile caught;
  ASSERT_TRUE(caught.open());
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ::dup2(caught.handle(), STDERR_FILENO);
  openPlayer(test::PlayerWorld::testPattern);
  const bool started = test::waitUntil([&] { return state("playback", "started"); }, 30s);
  QSignalSpy frame(&world.view, &QQuickWindow::frameSwapped);
  const bool drawn = test::waitUntil([&] { return frame.count() > 0; });
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ASSERT_TRUE(started && drawn);
  caught.seek(0);
  const QByteArray text = caught.readAll();
  EXPECT_FALSE(text.contains("libcuda")) << text.toStdString();
}

TEST_F(PlayerGui, ThePictureIsTheRightWayUp) {
  world.server.serveFile("/hls/master.m3u8", test::TestMedia::twoColour(), "video/mp2t");
  openPlayer(test::PlayerWorld::testPattern);
  QMetaObject::invokeMethod(world.controller("overlays"), "hideControls");
  QString seen;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        seen = test::twoColourOrientation(world.view.grabWindow(), world.item("playerVideo"));
        return seen == QLatin1String("upright") || seen == QLatin1String("upside down");
      },
      30s))
      << seen.toStdString();
  EXPECT_EQ(seen.toStdString(), "upright");
}

TEST_F(PlayerGui, TheErrorAndLockedViewsStayReadableOverAWhitePicture) {
  struct Case {
    test::PlayerWorld::Channel channel;
    const char *state;
    const char *view;
  };
  for (const Case &c : {Case{test::PlayerWorld::broken, "failed", "playerErrorView"},
                        Case{test::PlayerWorld::locked, "locked", "playerLockedView"}}) {
    SCOPED_TRACE(c.view);
    openPlayer(c.channel);
    ASSERT_TRUE(
        test::waitUntil([&] { return state("playback", c.state) && world.item(c.view)->isVisible(); }, 60s));
    // A white picture under the page's layers; the controls' shade out of the way.
    QQmlComponent white(world.view.engine());
    white.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"white\" }", QUrl());
    std::unique_ptr<QQuickItem> picture(qobject_cast<QQuickItem *>(white.create()));
    ASSERT_NE(picture, nullptr);
    picture->setParentItem(world.item("playerVideo"));
    QMetaObject::invokeMethod(world.controller("overlays"), "hideControls");
    ASSERT_TRUE(test::waitUntil([&] { return world.item("playerControls")->opacity() == 0; }));
    QSignalSpy frame(&world.view, &QQuickWindow::frameSwapped);
    world.view.update();
    ASSERT_TRUE(test::waitUntil([&] { return frame.count() > 0; }));

    const QImage shot = world.view.grabWindow();
    std::vector<QQuickItem *> texts;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *i) {
      if (!i->isVisible()) return;
      if (i->inherits("QQuickText")) texts.push_back(i);
      for (QQuickItem *child : i->childItems()) collect(child);
    };
    collect(world.item(c.view));
    ASSERT_GE(texts.size(), 2u);
    for (const QQuickItem *text : texts) {
      EXPECT_GE(test::textContrast(shot, text), 4.5)
          << text->property("text").toString().toStdString() << " over "
          << test::colourBehind(shot, text).name().toStdString();
    }
    picture.reset();
    QMetaObject::invokeMethod(world.item("playerScreen"), "close");
    ASSERT_TRUE(test::waitUntil([&] { return world.item("playerScreen") == nullptr; }));
  }
}

TEST_F(PlayerGui, EachViewNotifiesOnlyItsOwnValues) {
  openPlayer(test::PlayerWorld::testPattern);
  ASSERT_TRUE(test::waitUntil([&] { return state("playback", "started"); }, 30s));
  QObject *tracks = world.controller("tracks");
  QSignalSpy channelShown(world.controller("channel"), SIGNAL(changed()));
  QSignalSpy sleepShown(tracks, SIGNAL(sleepChanged()));
  QSignalSpy status(world.controller("playback"), SIGNAL(statusChanged()));
  // The clip plays on: its position moves, the channel and the sleep timer
  // stay as they were.
  ASSERT_TRUE(test::waitUntil([&] { return status.count() >= 2; }, 20s)) << status.count();
  EXPECT_EQ(channelShown.count(), 0);
  EXPECT_EQ(sleepShown.count(), 0);
  EXPECT_EQ(world.shown("channel", "name").toString(), QStringLiteral("Test Pattern"));
  EXPECT_EQ(world.shown("channel", "nowTitle").toString(), QStringLiteral("Morning News"));
  EXPECT_TRUE(world.item("nowNextPanel")->isVisible());

  // The sleep timer reaches the top bar's indicator.
  EXPECT_FALSE(world.item("sleepIndicator")->isVisible());
  QMetaObject::invokeMethod(tracks, "setSleep", Q_ARG(int, 30));
  EXPECT_EQ(sleepShown.count(), 1);
  EXPECT_EQ(tracks->property("sleepMinutes").toInt(), 30);
  EXPECT_TRUE(world.item("sleepIndicator")->isVisible());
}

TEST_F(PlayerGui, KeysReachTheErrorAndLockedViewsAndTheBackRules) {
  openPlayer(test::PlayerWorld::testPattern);
  QTest::keyClick(&world.view, Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return state("playback", "failed"); }, 30s))
      << " searching " << state("playback", "searching");
  EXPECT_TRUE(world.item("playerErrorView")->isVisible());
  // With the controls hidden the page holds the focus; the first Return
  // presses the error view's "Try again" (the same 404 again) and leaves the
  // focus on it, where Return presses it again.
  ASSERT_TRUE(test::waitUntil([&] { return !state("overlays", "controlsVisible") && pageHoldsFocus(); }));
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press);
    const auto tries = world.server.requestsTo("/gone.m3u8").size();
    QTest::keyClick(&world.view, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return world.server.requestsTo("/gone.m3u8").size() > tries; }));
    ASSERT_TRUE(test::waitUntil([&] { return state("playback", "failed"); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return world.item("tryAgainButton")->hasActiveFocus(); }));
    // No live tag over the error view.
    EXPECT_TRUE(state("overlays", "controlsVisible"));
    EXPECT_FALSE(world.item("liveTag")->isVisible());
  }

  // Page Down is the page's even with a button focused.
  QTest::keyClick(&world.view, Qt::Key_PageDown);
  ASSERT_TRUE(state("playback", "locked"));
  EXPECT_TRUE(world.item("playerLockedView")->isVisible());
  EXPECT_TRUE(world.item("unlockButton")->hasActiveFocus());
  EXPECT_TRUE(world.server.requestsTo("/clip.ts").empty());

  // Outside TV mode Escape closes the page.
  QTest::keyClick(&world.view, Qt::Key_Escape);
  EXPECT_TRUE(test::waitUntil([&] { return world.item("playerScreen") == nullptr; }));
}

// The test pattern is an on-demand stream of six seconds: once it has
// ended, Back leaves for the channels tab with its card focused.
TEST_F(PlayerGui, BackAfterAnOnDemandStreamEndedFocusesItsCard) {
  openPlayer(test::PlayerWorld::testPattern);
  auto *player = qobject_cast<MediaPlayer *>(world.controller()->property("mediaPlayer").value<QObject *>());
  bool ended = false;
  QObject::connect(player, &MediaPlayer::endReached, [&] { ended = true; });
  ASSERT_TRUE(test::waitFor(
      "the end of the stream", [&] { return ended; }, 30s));
  QTest::keyClick(&world.view, Qt::Key_Back);
  ASSERT_TRUE(test::waitUntil([&] { return world.item("playerScreen") == nullptr; }));
  const auto focusedCard = [&]() -> QQuickItem * {
    for (QQuickItem *i = world.view.activeFocusItem(); i; i = i->parentItem()) {
      if (i->objectName() == QLatin1String("channelCard")) return i;
    }
    return nullptr;
  };
  ASSERT_TRUE(test::waitFor("a focused card", [&] { return focusedCard() != nullptr; }));
  EXPECT_EQ(focusedCard()->property("name").toString(), "Test Pattern");
}

TEST_F(PlayerGui, ZapListNumbersAndFullScreenByKeyboard) {
  openPlayer(test::PlayerWorld::testPattern);
  QObject *c = world.controller();
  QTest::keyClick(&world.view, Qt::Key_C);
  ASSERT_TRUE(world.shown("overlays", "zapOpen").toBool());
  ASSERT_TRUE(test::waitUntil([&] { return world.item("zapList") != nullptr; }));
  // The playing channel's row has the focus; Down and Enter pick the next.
  ASSERT_TRUE(test::waitUntil([&] {
    QQuickItem *f = world.view.activeFocusItem();
    return f && world.item("zapList")->isAncestorOf(f);
  }));
  QTest::keyClick(&world.view, Qt::Key_Down);
  QTest::keyClick(&world.view, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return c->property("index").toInt() == 1; }));
  EXPECT_FALSE(world.shown("overlays", "zapOpen").toBool());
  EXPECT_TRUE(world.item("playerScreen")->hasActiveFocus());
  EXPECT_TRUE(world.shown("overlays", "bannerShown").toBool() ||
              world.shown("overlays", "controlsVisible").toBool());

  // Typed number 3: the locked channel, 1.5 s after the digit.
  QTest::keyClick(&world.view, Qt::Key_3);
  EXPECT_EQ(world.shown("playback", "notice").toString(), QStringLiteral("▸ 3"));
  ASSERT_TRUE(test::waitUntil([&] { return c->property("index").toInt() == 2; }));
  EXPECT_TRUE(state("playback", "locked"));

  // F enters the window's full screen; Escape leaves it, the next closes.
  world.item("playerScreen")->forceActiveFocus();
  QTest::keyClick(&world.view, Qt::Key_F);
  ASSERT_TRUE(test::waitUntil([&] { return world.view.visibility() == QWindow::FullScreen; }));
  QTest::keyClick(&world.view, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return world.view.visibility() != QWindow::FullScreen; }));
  EXPECT_NE(world.item("playerScreen"), nullptr);
  QTest::keyClick(&world.view, Qt::Key_Escape);
  EXPECT_TRUE(test::waitUntil([&] { return world.item("playerScreen") == nullptr; }));
}

TEST_F(PlayerGui, SettingsSheetByKeyboardAlone) {
  // The two-minute pattern: on a loaded machine the walk below may outlast
  // the short clip, whose end takes the variants away.
  test::TestMedia::serveFolder(world.server, "/hls/", test::TestMedia::longHls());
  openPlayer(test::PlayerWorld::testPattern);
  ASSERT_TRUE(test::waitUntil([&] { return world.shown("playback", "started").toBool(); }, 30s));
  const auto focused = [&](const char *name) {
    QQuickItem *i = world.item(name);
    return i && i->property("focused").toBool();
  };
  // One key, then the focus on another item.
  const auto step = [&](Qt::Key key) {
    QQuickItem *before = world.view.activeFocusItem();
    QTest::keyClick(&world.view, key);
    return test::waitFor("the focus to move", [&] { return world.view.activeFocusItem() != before; });
  };
  // Select shows the controls with the focus on play; the arrows walk the
  // controls to the settings button.
  // The keys reach the page once it holds the focus.
  ASSERT_TRUE(test::waitFor("the page's own focus", [&] { return pageHoldsFocus(); }));
  QTest::keyClick(&world.view, Qt::Key_Select);
  ASSERT_TRUE(test::waitFor("the play button's focus", [&] { return focused("playButton"); }));
  // Down past the timeshift bar, when it shows, to the bottom bar.
  ASSERT_TRUE(step(Qt::Key_Down));
  if (world.item("timeshiftSlider")->hasActiveFocus()) {
    ASSERT_TRUE(step(Qt::Key_Down));
  }
  for (int i = 0; i < 8 && !focused("settingsButton"); ++i) ASSERT_TRUE(step(Qt::Key_Right)) << i;
  ASSERT_TRUE(focused("settingsButton"));
  QTest::keyClick(&world.view, Qt::Key_Return);
  // A popup is no item: found as an object.
  const auto sheetOpen = [&] {
    QObject *sheet = world.view.rootObject()->findChild<QObject *>(QStringLiteral("trackSheet"));
    return sheet && sheet->property("opened").toBool();
  };
  ASSERT_TRUE(test::waitFor("the sheet", sheetOpen));
  const auto chipFocused = [&] {
    QQuickItem *f = world.view.activeFocusItem();
    return f && f->parentItem() && f->parentItem()->objectName() == QLatin1String("sheetChip");
  };
  ASSERT_TRUE(test::waitFor("a chip's focus", chipFocused));
  // The HLS stream's second video variant, then the sheet stays open with
  // the focus on the chosen chip.
  ASSERT_TRUE(step(Qt::Key_Right));
  ASSERT_TRUE(test::waitFor("the second chip's focus", chipFocused));
  QTest::keyClick(&world.view, Qt::Key_Return);
  // The engine reports the variant once it has switched: slow on a loaded machine.
  EXPECT_TRUE(test::waitUntil(
      [&] {
        return chipFocused() && world.view.activeFocusItem()->parentItem()->property("selected").toBool();
      },
      30s))
      << "the engine's report marks the chosen variant";
  EXPECT_TRUE(sheetOpen());
  QTest::keyClick(&world.view, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return !sheetOpen(); }));
  EXPECT_NE(world.item("playerScreen"), nullptr);
}

}  // namespace
}  // namespace solvane

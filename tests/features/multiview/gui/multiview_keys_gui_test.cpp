// Multiview by the arrow keys alone, in English and Hebrew: the tiles and the
// bar by the layout, the layout menu opening on the arrangement shown, a walk
// over every control, and a focus frame unlike the heard tile's frame.

#include "features/multiview/gui/multiview_world.h"
#include "support/arrow_walk.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// Drives the multiview page with key presses in a real window, once per language, and checks where
// the focus lands and how it is drawn. SetUp leaves the page open, its transition over and tile 0
// focused, which is the state the tests start from. setLayout goes straight to the controller to
// arrange the tiles, while moves, menu and picker are worked by keys. Hebrew mirrors the page, so
// horizontal keys are named by direction of reading and not by side.
class MultiviewKeysGui : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    world.show({1280, 800});
    ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }));
    page = world.open();
    // Opening is not finished when open() returns: the page stack may still be busy and the focus
    // elsewhere. Keys sent before both have settled could go to another item.
    ASSERT_TRUE(test::waitFor("the page", [&] {
      page = world.item("multiviewScreen");
      return page && !world.item("pageStack")->property("busy").toBool() &&
             test::focusedName(world.view) == "multiviewTile0";
    }));
  }
  void setLayout(int layout) {
    // The pending events are handled before returning, so that the next key press meets the new
    // arrangement.
    QMetaObject::invokeMethod(world.controller(), "setLayout", Q_ARG(int, layout));
    QCoreApplication::processEvents();
  }
  [[nodiscard]] bool rtl() const { return QString::fromLatin1(GetParam()) == QLatin1String("he"); }

  // Built from the test parameter before SetUp runs, so the whole world starts in the language
  // under test.
  test::MultiviewWorld world{QString::fromLatin1(GetParam())};
  QQuickItem *page = nullptr;
};

TEST_P(MultiviewKeysGui, ArrowsFollowTheLayoutUpToTheBarAndBack) {
  // "End" is the right side in English and the left in Hebrew, so one table of moves serves both
  // directions.
  const Qt::Key toEnd = rtl() ? Qt::Key_Left : Qt::Key_Right;
  const Qt::Key toStart = rtl() ? Qt::Key_Right : Qt::Key_Left;
  // 2 x 2: tiles 0 and 1 above, 2 and 3 below; the layout button at the end.
  setLayout(1);
  // Each entry is the starting item, the key and the item expected to have the focus afterwards.
  // The upper tiles lead to different buttons: tile 0 at the start to Back, tile 1 at the end to
  // the layout button.
  EXPECT_TRUE(test::checkMoves(world.view, page,
                               {
                                   {"multiviewTile0", toEnd, "multiviewTile1"},
                                   {"multiviewTile1", toStart, "multiviewTile0"},
                                   {"multiviewTile0", Qt::Key_Down, "multiviewTile2"},
                                   {"multiviewTile3", Qt::Key_Up, "multiviewTile1"},
                                   {"multiviewTile2", toEnd, "multiviewTile3"},
                                   {"multiviewTile1", Qt::Key_Up, "multiviewLayoutButton"},
                                   {"multiviewTile0", Qt::Key_Up, "multiviewBackButton"},
                                   {"multiviewLayoutButton", Qt::Key_Down, "multiviewTile1"},
                                   {"multiviewBackButton", Qt::Key_Down, "multiviewTile0"},
                                   {"multiviewLayoutButton", toStart, "multiviewBackButton"},
                               }));
  // 1 + 3: the big tile at the start, a column of three at the end.
  setLayout(2);
  // The same key now leads elsewhere: Up from tile 3 gives tile 2, its neighbour in the column,
  // where the 2 x 2 grid gave tile 1.
  EXPECT_TRUE(test::checkMoves(world.view, page,
                               {
                                   {"multiviewTile1", Qt::Key_Down, "multiviewTile2"},
                                   {"multiviewTile3", Qt::Key_Up, "multiviewTile2"},
                                   {"multiviewTile2", toStart, "multiviewTile0"},
                                   {"multiviewTile1", Qt::Key_Up, "multiviewLayoutButton"},
                                   {"multiviewTile0", Qt::Key_Up, "multiviewBackButton"},
                               }));
}

TEST_P(MultiviewKeysGui, TheLayoutMenuOpensOnTheArrangementShown) {
  // Every pass sets its own layout first, so it does not depend on the choice made by the pass
  // before. The choices run 2 to 1, 0 to 1 and 1 to 2.
  for (const int layout : {2, 0, 1}) {
    setLayout(layout);
    QQuickItem *button = page->findChild<QQuickItem *>(QStringLiteral("multiviewLayoutButton"));
    test::focusItemOf(button)->forceActiveFocus();
    QTest::keyClick(&world.view, Qt::Key_Return);
    QObject *menu = page->findChild<QObject *>(QStringLiteral("multiviewLayoutMenu"));
    ASSERT_TRUE(test::waitFor("the menu", [&] { return menu->property("opened").toBool(); }));
    const QString current = QStringLiteral("multiviewLayout%1").arg(layout);
    // The focus is waited for separately from the menu's opening, because the arrow key below
    // counts from the focused entry.
    EXPECT_TRUE(
        test::waitFor("the current entry focused", [&] { return test::focusedName(world.view) == current; }))
        << layout << ": " << test::focusedName(world.view).toStdString();
    EXPECT_EQ(menu->property("currentIndex").toInt(), layout);
    // An arrow and Return choose the arrangement beside it.
    const bool last = layout == 2;
    // The last entry has nothing below it, so the choice goes up from there: 2 becomes 1, while 0
    // and 1 go down to 1 and 2.
    QTest::keyClick(&world.view, last ? Qt::Key_Up : Qt::Key_Down);
    QTest::keyClick(&world.view, Qt::Key_Return);
    // A popup stays visible while its closing transition runs. Waiting for that to end keeps the
    // next pass's Return from reaching the old menu.
    ASSERT_TRUE(test::waitFor("the menu closed", [&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(world.controller()->property("layout").toInt(), last ? 1 : layout + 1);
  }
}

TEST_P(MultiviewKeysGui, EveryControlIsReachedAndTheFocusFrameIsNotTheSoundFrame) {
  setLayout(1);
  EXPECT_TRUE(test::walkReachesAll(world.view, page));
  // Tile 0 plays and is heard (the accent frame); the focus on tile 1 must
  // look otherwise: white, standing out from the tile and the page.
  QMetaObject::invokeMethod(world.controller(), "set", Q_ARG(int, 1),
                            Q_ARG(QVariant, world.channels.value(test::PlayerWorld::locked)));
  // These are the heard tile, a tile that has just been given a channel and an empty one, so the
  // ring is checked over different backgrounds.
  for (const char *name : {"multiviewTile0", "multiviewTile1", "multiviewTile2"}) {
    // Tiles are searched in the visual tree, because Repeater delegates are not QObject children
    // of the page; the buttons further down can be found with findChild.
    QQuickItem *tile = test::findVisual(page, [&](QQuickItem *i) { return i->objectName() == name; });
    ASSERT_NE(tile, nullptr) << name;
    tile->forceActiveFocus();
    const QImage shot = test::freshFrame(world.view);
    EXPECT_TRUE(test::ringStandsOut(shot, tile));
    QQuickItem *ring = test::findVisual(tile, [](QQuickItem *i) { return i->objectName() == "focusRing"; });
    ASSERT_NE(ring, nullptr);
    // The point is 3.5 pixels in from the ring's left edge, at half its height, and has to fall on
    // the stroke. A thinner or shifted ring needs another offset.
    const QPointF side = ring->mapToScene(QPointF(3.5, ring->height() / 2));
    const QColor drawn = shot.pixelColor(side.toPoint());
    // Lightness runs from 0 to 255. White gives 255 and a fully saturated colour about 127, so a
    // strong accent colour cannot pass for the white ring.
    EXPECT_GT(drawn.lightness(), 200) << name << " " << drawn.name().toStdString();
  }
  // The other buttons of the page.
  for (const char *name : {"multiviewBackButton", "multiviewLayoutButton"}) {
    QQuickItem *button = page->findChild<QQuickItem *>(QLatin1String(name));
    test::focusItemOf(button)->forceActiveFocus();
    ASSERT_TRUE(test::focusSettled(button));
    EXPECT_TRUE(test::ringStandsOut(test::freshFrame(world.view), button));
  }
}

TEST_P(MultiviewKeysGui, ThePickersKeyboardRowWearsTheFocusFrame) {
  // Tile 1 is empty: Return opens the picker, Down leaves the search field.
  QQuickItem *tile =
      test::findVisual(page, [](QQuickItem *i) { return i->objectName() == "multiviewTile1"; });
  ASSERT_NE(tile, nullptr);
  tile->forceActiveFocus();
  QTest::keyClick(&world.view, Qt::Key_Return);
  QQuickItem *list = nullptr;
  ASSERT_TRUE(test::waitFor("the picker's list", [&] {
    // The search starts at the topmost item and not at the page, so it finds the picker's list
    // wherever in the window the picker is placed.
    list = test::findVisual(world.view.contentItem()->parentItem() ? world.view.contentItem()->parentItem()
                                                                   : world.view.contentItem(),
                            [](QQuickItem *i) { return i->objectName() == "multiviewPickerList"; });
    return list && list->property("count").toInt() > 1;
  }));
  // Down has to be pressed in the search field to move into the list, so the field must have the
  // focus before the key is sent.
  ASSERT_TRUE(test::waitFor("the search field focused",
                            [&] { return test::focusedName(world.view) == "multiviewSearch"; }));
  QTest::keyClick(&world.view, Qt::Key_Down);
  ASSERT_TRUE(test::waitFor("the list focused", [&] { return list->hasActiveFocus(); }));
  auto *row = list->property("currentItem").value<QQuickItem *>();
  ASSERT_NE(row, nullptr);
  const QImage shot = test::freshFrame(world.view);
  EXPECT_TRUE(test::ringStandsOut(shot, row));
  QTest::keyClick(&world.view, Qt::Key_Escape);
}

// The parameter becomes the end of the test's name, as in ".../he". GoogleTest accepts letters,
// digits and underscores there, so a value such as "pt-BR" would have to be converted first.
INSTANTIATE_TEST_SUITE_P(Languages, MultiviewKeysGui, ::testing::Values("en", "he"),
                         [](const auto &param) { return std::string(param.param); });

}  // namespace
}  // namespace solvane

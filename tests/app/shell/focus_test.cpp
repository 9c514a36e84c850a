/*
 * Tests how arrow keys choose the next focus item, from the bare score of two rectangles up to key
 * presses in a real shell window. The score decides whether a rectangle lies in a direction and
 * how well it suits; the navigation adds scopes, entries and the rail on top. Pages are made from
 * inline QML under the home screen, and focus is compared on the inner focus surface of a frame,
 * not on the frame itself. The grid fixture also checks the focus look and the tap and secondary
 * actions.
 */
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "components/spatial_navigation.h"
#include "shell_window.h"
#include "support/quick_host.h"

namespace solvane {
namespace {

using test::ShellWindow;
using test::waitUntil;

// A negative score means the item is not in that direction at all; among the others the lower
// score wins.
TEST(SpatialScore, OnlyItemsInTheArrowsDirectionCount) {
  // Spans x 100 to 200 and y 100 to 180. The straight neighbours below each leave a gap of 20,
  // while the last case starts at x 150, before the right edge at 200, and so is no candidate.
  const QRectF from(100, 100, 100, 80);
  struct Case {
    QRectF to;
    SpatialNavigation::Direction direction;
    bool inDirection;
  };
  const Case cases[] = {
      {{220, 100, 100, 80}, SpatialNavigation::Right, true},
      {{220, 100, 100, 80}, SpatialNavigation::Left, false},
      {{-20, 100, 100, 80}, SpatialNavigation::Left, true},
      {{100, 200, 100, 80}, SpatialNavigation::Down, true},
      {{100, 200, 100, 80}, SpatialNavigation::Up, false},
      {{100, 0, 100, 80}, SpatialNavigation::Up, true},
      {{150, 100, 100, 80}, SpatialNavigation::Right, false},  // overlaps: not beside
  };
  for (const Case &c : cases) {
    // Only the sign is compared, so the scoring formula can change without touching this table.
    EXPECT_EQ(spatialScore(from, c.to, c.direction) >= 0, c.inDirection) << c.to.x() << "," << c.to.y();
  }
  // In a row, the next tile beats the diagonal one that is as near.
  EXPECT_LT(spatialScore(from, {220, 100, 100, 80}, SpatialNavigation::Right),
            spatialScore(from, {220, 200, 100, 80}, SpatialNavigation::Right));
  // A tile further down the same column beats a nearer one off to the side
  // (a side rail item beside rows that lie far apart).
  EXPECT_LT(spatialScore(from, {120, 320, 160, 100}, SpatialNavigation::Down),
            spatialScore(from, {0, 190, 76, 76}, SpatialNavigation::Down));
}

// A 3 x 3 grid of focus frames on the home tab; every tile counts its taps,
// all but the last have a secondary action.
class FocusGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tile n stands in row n / 3 and column n % 3, with 16 between tiles. The counters live on the
    // grid as lists so that the test can read them by property name. Tile 8 gets a null secondary
    // action for the test of an unhandled menu key.
    grid = window.create(window.item("homeScreen"), R"(
        Grid {
            id: grid
            property var taps: [0, 0, 0, 0, 0, 0, 0, 0, 0]
            property var secondaries: [0, 0, 0, 0, 0, 0, 0, 0, 0]
            x: 24; y: 80; columns: 3; spacing: 16
            Repeater {
                model: 9
                TvFocusable {
                    required property int index
                    objectName: "tile" + index
                    width: 160; height: 90
                    tapAction: () => { const t = grid.taps; t[index]++; grid.taps = t }
                    secondaryAction: index === 8 ? null
                        : () => { const s = grid.secondaries; s[index]++; grid.secondaries = s }
                    Rectangle { anchors.fill: parent; color: "#16161D"; radius: 12 }
                }
            }
        })");
    ASSERT_NE(grid, nullptr);
    // The last tile exists only if the Repeater has built its delegates, which the tests rely on
    // without checking again.
    ASSERT_NE(tile(8), nullptr);
  }

  // Repeater delegates are visual children only.
  QQuickItem *tile(int index) {
    const QString name = QStringLiteral("tile%1").arg(index);
    // A findChild() search follows QObject parents and would miss the delegates, so the visual
    // children are searched by name.
    for (QQuickItem *child : grid->childItems()) {
      if (child->objectName() == name) return child;
    }
    return nullptr;
  }
  // The active focus rests on this inner item, so comparing the frame itself with the focused item
  // would fail.
  QQuickItem *focusItem(QQuickItem *frame) { return frame->property("focusItem").value<QQuickItem *>(); }
  QQuickItem *railItem(int index) {
    auto *repeater = window.item("navigationRail")->property("items").value<QObject *>();
    QQuickItem *item = nullptr;
    // The Repeater's C++ class is not public, so itemAt is called by name; the result stays null
    // if the call fails or the index has no item.
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
  }
  QQuickItem *focused() { return window.view().activeFocusItem(); }
  // The tile or navigation item whose focus surface has the focus.
  bool hasFocus(QQuickItem *frame) { return focused() == focusItem(frame); }
  int count(const char *list, int index) { return grid->property(list).toList().at(index).toInt(); }

  // Events are sent directly, not through QTest, so that the accepted flag can be read back once
  // delivery returns. A repeat is sent without a release, as from a key that is still held down.
  void key(int code, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(&window.view(), &press);
    // Taken from the press alone; the release that may follow doesn't change it.
    lastAccepted = press.isAccepted();
    if (!autoRepeat) {
      QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
      QCoreApplication::sendEvent(&window.view(), &release);
    }
  }

  ShellWindow window;
  QQuickItem *grid = nullptr;
  bool lastAccepted = false;
};

TEST_F(FocusGrid, ArrowKeysMoveAcrossTheGridAndBetweenRailAndPage) {
  // At start the selected destination has the focus.
  ASSERT_TRUE(waitUntil([&] { return hasFocus(railItem(0)); }));

  key(Qt::Key_Right);
  EXPECT_TRUE(hasFocus(tile(0))) << "from the rail into the page";
  struct Step {
    int key;
    int tile;
  };
  // Starting on tile 0, the path is 1, 2, 5, 8, 7, 4, 3. Each step starts where the last one
  // ended, so one wrong move makes the later ones fail too.
  const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Down, 5}, {Qt::Key_Down, 8},
                        {Qt::Key_Left, 7},  {Qt::Key_Up, 4},    {Qt::Key_Left, 3}};
  for (const Step &step : steps) {
    key(step.key);
    EXPECT_TRUE(hasFocus(tile(step.tile))) << "expected tile " << step.tile;
  }
  // From tile 3 the presses go to 4 and 5; the third finds nothing further right and must not wrap
  // to the next row.
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  EXPECT_TRUE(hasFocus(tile(5))) << "stays at the edge";

  // From tile 5 the presses go to 4, to 3 and then out of the page to the rail.
  key(Qt::Key_Left);
  key(Qt::Key_Left);
  key(Qt::Key_Left);
  ASSERT_NE(focused(), nullptr);
  EXPECT_TRUE(hasFocus(railItem(0))) << "back on the rail, at the page's destination";
  // Four presses lead from destination 0 to destination 4.
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_TRUE(hasFocus(railItem(4))) << "down the rail to its last item";
}

TEST_F(FocusGrid, FocusedTileGrowsAndShowsTheFrame) {
  focusItem(tile(4))->forceActiveFocus();
  // These lookups depend on the child order inside TvFocusable: the scaled item is the first child
  // beside the focus surface, and the frame is drawn by its last child. Reordering them breaks
  // this test.
  QQuickItem *scaled = focusItem(tile(4))->parentItem()->childItems().first();
  QObject *border = scaled->childItems().last()->property("border").value<QObject *>();
  // The scale may be animated, so the test waits for the exact end value before it reads the
  // border.
  ASSERT_TRUE(waitUntil([&] { return scaled->scale() == 1.07; }));
  EXPECT_EQ(border->property("width").toInt(), 3);
  EXPECT_EQ(border->property("color").value<QColor>(), QColor(0xFF1FC7A8u));
  // Moving on to tile 5 must undo the look of tile 4, whose items are still held in scaled and
  // border.
  key(Qt::Key_Right);
  ASSERT_TRUE(hasFocus(tile(5)));
  EXPECT_TRUE(waitUntil([&] { return scaled->scale() == 1.0; }));
  // The frame is hidden by a transparent colour, so alpha is what tells.
  EXPECT_EQ(border->property("color").value<QColor>().alpha(), 0);
  EXPECT_EQ(tile(4)->property("focused").toBool(), false);
  EXPECT_EQ(tile(5)->property("focused").toBool(), true);
}

TEST_F(FocusGrid, ActivationKeysRunTheTapAction) {
  focusItem(tile(1))->forceActiveFocus();
  int expected = 0;
  // Each key must add exactly one tap, giving 1, 2, 3 and 4 in turn.
  for (const int code : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Select}) {
    key(code);
    EXPECT_EQ(count("taps", 1), ++expected) << code;
  }
  // A click does the same.
  QQuickItem *frame = tile(1);
  // The click is given in window coordinates, which for a Quick window match the scene's.
  const QPointF centre = frame->mapToScene(QPointF(frame->width() / 2, frame->height() / 2));
  QTest::mouseClick(&window.view(), Qt::LeftButton, {}, centre.toPoint());
  EXPECT_EQ(count("taps", 1), expected + 1);
  EXPECT_EQ(count("secondaries", 1), 0);
}

TEST_F(FocusGrid, ContextMenuKeyRunsTheSecondaryActionOnceUnderRepeat) {
  focusItem(tile(0))->forceActiveFocus();
  key(Qt::Key_Menu);
  EXPECT_TRUE(lastAccepted);
  // Only the first press may act; the five repeats must leave the count at 1.
  for (int i = 0; i < 5; ++i) key(Qt::Key_Menu, true);
  EXPECT_EQ(count("secondaries", 0), 1);
  EXPECT_EQ(count("taps", 0), 0);

  // Without a secondary action the key is passed on.
  focusItem(tile(8))->forceActiveFocus();
  key(Qt::Key_Menu);
  // An unaccepted press shows that the tile did not swallow a key it has no use for.
  EXPECT_FALSE(lastAccepted);
  EXPECT_EQ(count("taps", 8), 0);
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

// A scope keeps the arrows while it has a stop that way, and the arrows
// enter it at its entry; out of the page, Left reaches the rail at the
// selected destination, and the rail keeps Up and Down.
TEST(SpatialNavigation, ScopesKeepTheArrowsAndAreEnteredAtTheirEntry) {
  ShellWindow window;
  // In page coordinates "a" covers x 32 to 72 and "b" x 96 to 136, both at y 120 to 160. "row"
  // lies below them, and "top" is above, near the right edge. The inner Item is the scope, and its
  // entry names the focus surface of "b", not the frame.
  QQuickItem *page = window.create(window.item("homeScreen"), R"(
      Item {
          anchors.fill: parent
          TvFocusable { objectName: "top"; x: parent.width - 60; y: 8; width: 40; height: 40 }
          Item {
              x: 16; y: 80; width: 400; height: 120
              property bool spatialScope: true
              property Item spatialEntry: b.focusItem
              TvFocusable { id: a; objectName: "a"; x: 16; y: 40; width: 40; height: 40 }
              TvFocusable { id: b; objectName: "b"; x: 80; y: 40; width: 40; height: 40 }
          }
          TvFocusable { objectName: "row"; x: 16; y: 260; width: 300; height: 60 }
      })");
  ASSERT_NE(page, nullptr);
  QQuickItem *rail = window.item("navigationRail");
  // Looks in the page first, then in the rail, and returns the focus surface, or null if no such
  // name exists.
  const auto named = [&](const char *name) -> QQuickItem * {
    QQuickItem *found = nullptr;
    for (QQuickItem *root : {page, rail}) {
      if (found == nullptr)
        found = test::findVisual(root, [&](QQuickItem *i) { return i->objectName() == QLatin1String(name); });
    }
    return found ? found->property("focusItem").value<QQuickItem *>() : nullptr;
  };
  auto *repeater = rail->property("items").value<QObject *>();
  const auto destination = [&](int index) {
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item ? item->property("focusItem").value<QQuickItem *>() : nullptr;
  };
  // A null target means that no item may take the focus in that direction.
  struct Case {
    QQuickItem *from;
    SpatialNavigation::Direction direction;
    QQuickItem *to;
  };
  const Case cases[] = {
      {named("row"), SpatialNavigation::Up, named("b")},  // the entry, not the nearer "a"
      {named("a"), SpatialNavigation::Right, named("b")},
      {named("a"), SpatialNavigation::Up, named("top")},
      {named("a"), SpatialNavigation::Left, destination(0)},
      {named("row"), SpatialNavigation::Left, destination(0)},
      {destination(2), SpatialNavigation::Down, destination(3)},
      {destination(4), SpatialNavigation::Down, nullptr},        // the rail keeps Up and Down
      {destination(2), SpatialNavigation::Right, named("top")},  // the page's first stop
  };
  int line = 0;
  for (const Case &c : cases) {
    // A misspelt name or a missing rail item would give null here, so it stops the test instead of
    // passing as a real case.
    ASSERT_NE(c.from, nullptr) << line;
    // The starting item is passed in, so the cases don't depend on which item has the focus or on
    // each other.
    EXPECT_EQ(SpatialNavigation::instance()->next(c.from, c.direction), c.to) << "case " << line;
    ++line;
  }
}

TEST(SpatialNavigation, MovingDownAListScrollsTheFocusedTileIntoView) {
  test::ShellWindow window;
  // Forty rows of 60 make 2400 in a view of 200, so only three rows fit whole and the fourth is
  // cut off.
  QQuickItem *list = window.create(window.item("homeScreen"), R"(
      ListView {
          x: 24; y: 80; width: 300; height: 200
          clip: true
          model: 40
          delegate: TvFocusable {
              required property int index
              objectName: "row" + index
              width: 300; height: 60
              Rectangle { anchors.fill: parent; color: "#16161D" }
          }
      })");
  ASSERT_NE(list, nullptr);
  // A ListView creates delegates near its visible part only, so a row far outside it gives null.
  const auto row = [&](int index) -> QQuickItem * {
    auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *child : content->childItems()) {
      if (child->objectName() == QStringLiteral("row%1").arg(index)) return child;
    }
    return nullptr;
  };
  ASSERT_NE(row(0), nullptr);
  row(0)->property("focusItem").value<QQuickItem *>()->forceActiveFocus();
  // Row 12 ends at 780, so the list must have scrolled by about 580 to show all of it.
  for (int i = 1; i <= 12; ++i) {
    QTest::keyClick(&window.view(), Qt::Key_Down);
    QCoreApplication::processEvents();
    QQuickItem *expected = row(i);
    ASSERT_NE(expected, nullptr) << i;
    ASSERT_EQ(window.view().activeFocusItem(), expected->property("focusItem").value<QQuickItem *>()) << i;
    // Measured in the list's own coordinates, where 0 to its height is the visible part; the half
    // pixel allows for rounding.
    const QRectF shown = expected->mapRectToItem(list, QRectF(0, 0, expected->width(), expected->height()));
    EXPECT_GE(shown.top(), -0.5) << i;
    EXPECT_LE(shown.bottom(), list->height() + 0.5) << i;
  }
  // Guards against a list tall enough to show all the rows, which would pass the checks above
  // without scrolling.
  EXPECT_GT(list->property("contentY").toDouble(), 0);
}

}  // namespace
}  // namespace solvane

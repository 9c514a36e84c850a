// The guide grid under the mouse: a wheel notch moves the time by half an
// hour or the rows by one, a drag pans the time with the pointer, a click
// still opens the programme, and programmes of a few minutes show no scraps
// of text.

#include "features/guide/gui/guide_view.h"

#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace solvane {
namespace {

constexpr double kHalfHour = 30 * 4;  // pixels

// `rows` channels of half-hour programmes from yesterday's midnight over
// four days.
void storeRows(test::GuideWorld &world, int rows) {
  const QDateTime origin(world.now.date().addDays(-1), QTime(0, 0), Qt::LocalTime);
  std::vector<EpgProgramsCompanion> programmes;
  QStringList ids;
  for (int r = 0; r < rows; ++r) {
    const QString id = QStringLiteral("g%1").arg(r);
    ids << id;
    world.channels.push_back(test::guideChannel(QStringLiteral("c%1").arg(r), id));
    for (int k = 0; k < 4 * 48; ++k) {
      programmes.push_back(
          test::GuideWorld::programme(id, origin.addSecs(k * 1800), 30, QStringLiteral("Show %1").arg(k)));
    }
  }
  world.storeGuide(ids, std::move(programmes));
}

void wheel(QQuickView &view, QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers) {
  QWheelEvent event(at, view.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                    false);
  QCoreApplication::sendEvent(&view, &event);
}

double contentX(const test::GuideView &guide) { return guide.body->property("contentX").toDouble(); }
double contentY(const test::GuideView &guide) { return guide.column->property("contentY").toDouble(); }

TEST(GuideMouse, AWheelNotchMovesHalfAnHourOrOneRow) {
  struct Case {
    const char *what;
    int rows;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    double dx;
    double dy;
  };
  const Case cases[] = {
      {"down, all rows in view", 2, {0, -120}, Qt::NoModifier, kHalfHour, 0},
      {"up, all rows in view", 2, {0, 120}, Qt::NoModifier, -kHalfHour, 0},
      {"sideways", 2, {-120, 0}, Qt::NoModifier, kHalfHour, 0},
      {"down over many rows", 40, {0, -120}, Qt::NoModifier, 0, 64},
      {"shift and down over many rows", 40, {0, -120}, Qt::ShiftModifier, kHalfHour, 0},
      {"sideways over many rows", 40, {120, 0}, Qt::NoModifier, -kHalfHour, 0},
      {"half a notch", 2, {0, -60}, Qt::NoModifier, kHalfHour / 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A day of catch-up, so half an hour back stays inside the grid.
    test::GuideWorld world(QDateTime::currentDateTime(), 1);
    storeRows(world, c.rows);
    QQuickView view;
    test::GuideView guide;
    ASSERT_TRUE(test::openGuide(world, QStringLiteral("en"), view, guide));
    const double x = contentX(guide);
    // Over the body and, the second time, over the channel column.
    for (const QPointF at :
         {guide.body->mapToScene(QPointF(300, 100)), guide.column->mapToScene(QPointF(50, 100))}) {
      const double fromX = contentX(guide);
      const double fromY = contentY(guide);
      wheel(view, at, c.angle, c.modifiers);
      EXPECT_TRUE(test::waitFor("the step",
                                [&] {
                                  return qAbs(contentX(guide) - fromX - c.dx) < 0.5 &&
                                         qAbs(contentY(guide) - fromY - c.dy) < 0.5;
                                }))
          << "moved by " << contentX(guide) - fromX << ", " << contentY(guide) - fromY;
    }
    EXPECT_NEAR(contentX(guide), x + 2 * c.dx, 0.5);
    ProviderScope::setRoot(nullptr);
  }
}

TEST(GuideMouse, ADragPansTheTimeWithThePointerAndAClickOpensTheProgramme) {
  test::GuideWorld world(QDateTime::currentDateTime(), 1);
  storeRows(world, 40);
  QQuickView view;
  test::GuideView guide;
  ASSERT_TRUE(test::openGuide(world, QStringLiteral("en"), view, guide));
  const auto sheetOpen = [&] {
    auto *sheet = view.rootObject()->findChild<QObject *>(QStringLiteral("programSheet"));
    return sheet && sheet->property("visible").toBool();
  };

  // Left by 200 in one move, then back right in small steps: the grid
  // follows the pointer exactly and rests where it is let go.
  const QPoint at = guide.body->mapToScene(QPointF(400, 100)).toPoint();
  const double x = contentX(guide);
  QTest::mousePress(&view, Qt::LeftButton, {}, at);
  QTest::mouseMove(&view, at - QPoint(200, 0));
  EXPECT_NEAR(contentX(guide), x + 200, 0.5);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, at - QPoint(200, 0));
  QTest::mousePress(&view, Qt::LeftButton, {}, at);
  for (int dx = 10; dx <= 120; dx += 10) QTest::mouseMove(&view, at + QPoint(dx, 3), 16);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, at + QPoint(120, 3), 16);
  EXPECT_NEAR(contentX(guide), x + 80, 0.5);
  EXPECT_FALSE(test::waitUntil(sheetOpen, std::chrono::milliseconds(300)));
  EXPECT_NEAR(contentX(guide), x + 80, 0.5);  // no flick after the release
  EXPECT_EQ(contentY(guide), 0);

  // Upwards, the rows move and the time stays.
  QTest::mousePress(&view, Qt::LeftButton, {}, at);
  for (int dy = 10; dy <= 150; dy += 10) QTest::mouseMove(&view, at - QPoint(0, dy), 16);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, at - QPoint(0, 150), 16);
  EXPECT_TRUE(test::waitFor("rows moved", [&] { return contentY(guide) > 64; }))
      << contentY(guide) << " "
      << guide.grid->findChild<QQuickItem *>("guideProgramRows")->property("contentY").toDouble();
  EXPECT_NEAR(contentX(guide), x + 80, 0.5);

  QTest::mouseClick(&view, Qt::LeftButton, {}, at);
  EXPECT_TRUE(test::waitFor("the programme sheet", sheetOpen));
  ProviderScope::setRoot(nullptr);
}

}  // namespace
}  // namespace solvane

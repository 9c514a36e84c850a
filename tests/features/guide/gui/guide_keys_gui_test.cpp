// The guide tab and its reminders sheet by the arrow keys alone, in English
// and Hebrew (the grid runs left to right in both): where each key takes the
// grid's cursor and the focus, a walk over the tab's controls, and the focus
// ring of the sheet's rows and buttons read from pixels.

#include "features/guide/gui/guide_view.h"
#include "features/guide/guide_screen_controller.h"
#include "support/arrow_walk.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

class GuideKeysGui : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    // Three rows around now: a six-hour programme running across it, over
    // five-minute ones, over half-hour ones; each numbered from the one at now.
    std::vector<EpgProgramsCompanion> programmes;
    const QDateTime now = world.now;
    const qint64 secs = now.toSecsSinceEpoch();
    const QDateTime five = QDateTime::fromSecsSinceEpoch(secs - secs % 300);
    half = QDateTime::fromSecsSinceEpoch(secs - secs % 1800);
    programmes.push_back(test::GuideWorld::programme("one", now.addSecs(-4 * 3600), 60, "Before"));
    programmes.push_back(test::GuideWorld::programme("one", now.addSecs(-3 * 3600), 6 * 60, "Long"));
    programmes.push_back(test::GuideWorld::programme("one", now.addSecs(3 * 3600), 60, "After"));
    for (int k = -144; k < 144; ++k)
      programmes.push_back(
          test::GuideWorld::programme("two", five.addSecs(k * 300), 5, QStringLiteral("Short %1").arg(k)));
    for (int k = -24; k < 24; ++k)
      programmes.push_back(
          test::GuideWorld::programme("three", half.addSecs(k * 1800), 30, QStringLiteral("Half %1").arg(k)));
    world.storeGuide({"one", "two", "three"}, std::move(programmes));
    world.channels = {test::guideChannel("a", "one", "First"), test::guideChannel("b", "two", "Second"),
                      test::guideChannel("c", "three", "Third")};
    for (int i = 0; i < 2; ++i) {
      test::await(world.db->addReminder(RemindersCompanion::insert(
          "c", "Third", "three", QStringLiteral("Half %1").arg(4 + i), half.addSecs((4 + i) * 1800))));
    }
    ASSERT_TRUE(test::openGuide(world, QString::fromLatin1(GetParam()), view, guide));
    surface = guide.grid->findChild<QQuickItem *>(QStringLiteral("guideGridSurface"));
    screen = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideScreen"));
  }
  void TearDown() override { ProviderScope::setRoot(nullptr); }

  // The cursor on the programme of `row` `minute` minutes after now.
  void placeCursor(int row, int minute) {
    surface->forceActiveFocus();
    QObject *controller = guide.grid->property("controller").value<QObject *>();
    int index = -1;
    const double x = controller->property("nowX").toDouble() + minute * 4.0;
    QMetaObject::invokeMethod(controller, "programAt", Q_RETURN_ARG(int, index), Q_ARG(int, row),
                              Q_ARG(double, x));
    QMetaObject::invokeMethod(guide.grid, "placeCursor", Q_ARG(QVariant, row), Q_ARG(QVariant, index));
  }
  // The cursor's row and the title of the programme it stands on.
  [[nodiscard]] QString cursor() const {
    const int row = guide.grid->property("cursorRow").toInt();
    const int index = guide.grid->property("cursorIndex").toInt();
    QObject *controller = guide.grid->property("controller").value<QObject *>();
    QList<GuideBlock> blocks;
    QMetaObject::invokeMethod(controller, "blocks", Q_RETURN_ARG(QList<solvane::GuideBlock>, blocks),
                              Q_ARG(int, row), Q_ARG(double, 0),
                              Q_ARG(double, controller->property("gridWidth").toDouble()));
    QString title;
    for (const GuideBlock &b : blocks) {
      if (b.index == index) title = b.title;
    }
    return QString::number(row) + QLatin1Char(' ') + title;
  }

  test::GuideWorld world{QDateTime::currentDateTime()};
  QDateTime half;
  QQuickView view;
  test::GuideView guide;
  QQuickItem *surface = nullptr;
  QQuickItem *screen = nullptr;
};

TEST_P(GuideKeysGui, TheCursorKeepsToTheNowLineAndEscapeLeavesTheGrid) {
  struct Move {
    int row;
    int minute;
    Qt::Key key;
    const char *cursor;  // row and title; empty when the focus leaves the grid
    const char *focus;
  };
  // The half-hour programme 70 minutes from now starts this many
  // five-minute cells after the one at now.
  const qint64 nowSecs = world.now.toSecsSinceEpoch();
  const qint64 later = half.toSecsSinceEpoch() + (nowSecs + 70 * 60 - half.toSecsSinceEpoch()) / 1800 * 1800;
  const QByteArray shortAtLater = "1 Short " + QByteArray::number((later - nowSecs / 300 * 300) / 300);
  const Move moves[] = {
      {0, 0, Qt::Key_Down, "1 Short 0", "guideGridSurface"},
      {1, 0, Qt::Key_Up, "0 Long", "guideGridSurface"},
      {1, 0, Qt::Key_Down, "2 Half 0", "guideGridSurface"},
      {2, 0, Qt::Key_Up, "1 Short 0", "guideGridSurface"},
      // Away from the now line: from the start of the cursor's programme.
      {2, 70, Qt::Key_Up, shortAtLater.constData(), "guideGridSurface"},
      {0, 0, Qt::Key_Right, "0 After", "guideGridSurface"},
      {1, 0, Qt::Key_Left, "1 Short -1", "guideGridSurface"},
      {0, 0, Qt::Key_Escape, "", "guideRemindersButton"},
      {2, 0, Qt::Key_Back, "", "guideRemindersButton"},
  };
  for (const Move &m : moves) {
    placeCursor(m.row, m.minute);
    QTest::keyClick(&view, m.key);
    SCOPED_TRACE(QTest::toString(m.key));
    EXPECT_TRUE(test::waitFor(m.focus, [&] { return test::focusedName(view) == m.focus; }))
        << m.row << " " << m.minute << " -> " << test::focusedName(view).toStdString();
    if (*m.cursor) {
      EXPECT_EQ(cursor(), m.cursor) << m.row << " " << m.minute;
    }
  }
  const char *underBar = "guideGridSurface";
  EXPECT_TRUE(test::checkMoves(view, screen,
                               {{"guideRemindersButton", Qt::Key_Down, underBar},
                                {"guideRefreshButton", Qt::Key_Down, underBar},
                                {"guideNowButton", Qt::Key_Down, "guideGridSurface"},
                                {"guideNowButton", Qt::Key_Right, "guideGridSurface"}}));
  // Up from the first row, its channel cell or a programme, reaches "Now".
  for (const int index : {-1, 0}) {
    placeCursor(0, 0);
    if (index < 0) guide.grid->setProperty("cursorIndex", -1);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(test::focusedName(view), "guideNowButton") << index;
  }
}

TEST_P(GuideKeysGui, EveryControlOfTheTabIsReachedByArrowsAlone) {
  surface->forceActiveFocus();
  EXPECT_TRUE(test::walkReachesAll(view, screen));
}

TEST_P(GuideKeysGui, TheRemindersSheetStartsOnItsFirstRowAndShowsTheFocus) {
  const bool rtl = QString::fromLatin1(GetParam()) == QLatin1String("he");
  // Opened from its button, to which the focus returns.
  QQuickItem *opener = screen->findChild<QQuickItem *>(QStringLiteral("guideRemindersButton"));
  test::focusItemOf(opener)->forceActiveFocus();
  QTest::keyClick(&view, Qt::Key_Return);
  QObject *sheet = nullptr;
  ASSERT_TRUE(test::waitFor("the sheet", [&] {
    sheet = view.rootObject()->findChild<QObject *>(QStringLiteral("remindersSheet"));
    return sheet && sheet->property("opened").toBool();
  }));
  auto *content = sheet->property("contentItem").value<QQuickItem *>();
  ASSERT_TRUE(
      test::waitFor("the first row's button", [&] { return test::focusedName(view) == "reminderRemove0"; }));
  const Qt::Key toStart = rtl ? Qt::Key_Right : Qt::Key_Left;
  EXPECT_TRUE(test::checkMoves(view, content,
                               {{"reminderRemove0", Qt::Key_Down, "reminderRemove1"},
                                {"reminderRemove1", Qt::Key_Up, "reminderRemove0"},
                                {"reminderRemove0", toStart, "reminderRemove0"}}));
  EXPECT_TRUE(test::walkReachesAll(view, content));
  for (const char *name : {"reminderRemove0", "reminderRemove1"}) {
    QQuickItem *button = test::findVisual(content, [&](QQuickItem *i) { return i->objectName() == name; });
    ASSERT_NE(button, nullptr);
    test::focusItemOf(button)->forceActiveFocus();
    ASSERT_TRUE(test::focusSettled(button));
    const QImage shot = test::freshFrame(view);
    EXPECT_TRUE(test::ringStandsOut(shot, button));
    EXPECT_TRUE(test::ringStandsOut(shot, test::namedControl(button->parentItem())));
  }
  // Closed, the sheet is destroyed.
  QPointer<QObject> open(sheet);
  QTest::keyClick(&view, Qt::Key_Escape);
  ASSERT_TRUE(
      test::waitFor("the sheet closed", [&] { return !open || !open->property("visible").toBool(); }));
  EXPECT_EQ(test::focusedName(view), "guideRemindersButton") << "the focus returns to the opener";
}

INSTANTIATE_TEST_SUITE_P(Languages, GuideKeysGui, ::testing::Values("en", "he"),
                         [](const auto &param) { return std::string(param.param); });

}  // namespace
}  // namespace solvane

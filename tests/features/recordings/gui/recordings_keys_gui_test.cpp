// "My recordings" by the arrow keys alone, in English and Hebrew: the page
// opens on its first row, each arrow reaches the stop the eye expects, a walk
// reaches every control, and the focus frame stands out from the page.

#include "features/recordings/gui/recordings_world.h"
#include "support/arrow_walk.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// Each test runs once per language, with the parameter handed to the world. The starting page has
// four rows, one scheduled job above three files, and the row numbers in the tests count on
// exactly that.
class RecordingsKeysGui : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(world.folder));
    for (const char *name : {"Alpha.ts", "Beta.ts", "Gamma.ts"}) {
      QFile file(world.folder + QLatin1Char('/') + QLatin1String(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // 188 bytes is the length of one MPEG transport stream packet, and 'G' (0x47) is its sync
      // byte.
      file.write(QByteArray(188, 'G'));
    }
    world.scheduleInAnHour();
    world.show({960, 700});
    // The row count comes last because rows can exist while the page stack is still busy; four is
    // the job plus the three files.
    ASSERT_TRUE(test::waitFor("the page at rest", [&] {
      return world.view.isExposed() && world.item("recordingsScreen") &&
             !world.item("pageStack")->property("busy").toBool() && rows().size() == 4;
    }));
  }
  // The job and file rows, top to bottom.
  std::vector<QQuickItem *> rows() const {
    std::vector<QQuickItem *> found;
    // A std::function, because the lambda calls itself for the children. An invisible item ends
    // the descent, so rows below a hidden parent are left out too.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *i) {
      if (!i->isVisible()) return;
      if (i->objectName().startsWith(QLatin1String("job_")) ||
          i->objectName().startsWith(QLatin1String("file_")))
        found.push_back(i);
      for (QQuickItem *child : i->childItems()) collect(child);
    };
    if (QQuickItem *page = world.item("recordingsScreen")) collect(page);
    // The order of child items need not be the order on screen. Scene coordinates make rows with
    // different parents comparable.
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
      return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return found;
  }
  // Where the focus is: "row/control" (rows counted from 0), or the control.
  QString where() const {
    // The rows are gathered afresh on each call, so after a deletion the numbers follow the rows
    // that are left. Focus on the delete button of the second row reads "1/deleteFileButton".
    const std::vector<QQuickItem *> list = rows();
    QQuickItem *control = test::namedControl(world.view.activeFocusItem());
    for (std::size_t r = 0; r < list.size(); ++r)
      if (control && list[r]->isAncestorOf(control))
        return QStringLiteral("%1/%2").arg(r).arg(control->objectName());
    return control ? control->objectName() : QStringLiteral("(none)");
  }
  // Places the focus directly, without the arrow keys. "2/fileCard" is split at the slash into row
  // 2 and the name fileCard; a name without a slash is looked up in the whole page. A failed
  // assertion leaves only this helper, and the calling test goes on.
  void focus(const QString &at) {
    QQuickItem *root = world.item("recordingsScreen");
    QString name = at;
    if (at.contains(QLatin1Char('/'))) {
      root = rows().at(at.section(QLatin1Char('/'), 0, 0).toUInt());
      name = at.section(QLatin1Char('/'), 1);
    }
    // Rows repeat the same control names, so the search has to start at the chosen row.
    QQuickItem *c =
        test::findVisual(root, [&](QQuickItem *i) { return i->objectName() == name && i->isVisible(); });
    ASSERT_NE(c, nullptr) << at.toStdString();
    test::focusItemOf(c)->forceActiveFocus();
  }

  test::RecordingsWorld world{QString::fromLatin1(GetParam())};
};

TEST_P(RecordingsKeysGui, TheFirstRowHasTheFocusAndEachArrowGoesWhereItPoints) {
  // The Hebrew page is mirrored, so the end of a row lies to the left and the two horizontal keys
  // swap.
  const bool rtl = QString::fromLatin1(GetParam()) == QLatin1String("he");
  const Qt::Key toEnd = rtl ? Qt::Key_Left : Qt::Key_Right;
  const Qt::Key toStart = rtl ? Qt::Key_Right : Qt::Key_Left;
  // This must come before the first call of focus(), since it checks the stop the page chose by
  // itself.
  EXPECT_TRUE(test::waitFor("the first row focused", [&] { return where() == "0/stopJobButton"; }))
      << where().toStdString();
  struct Move {
    const char *from;
    Qt::Key key;
    const char *to;
  };
  // The moves are not all symmetric: Down from the job's stop button lands on the delete button of
  // row 1, while Up from that row's card returns to the stop button. Down from the back button
  // passes the job row and lands on row 1.
  const Move moves[] = {
      {"0/stopJobButton", Qt::Key_Down, "1/deleteFileButton"},
      {"1/fileCard", Qt::Key_Down, "2/fileCard"},
      {"2/fileCard", Qt::Key_Down, "3/fileCard"},
      {"3/fileCard", Qt::Key_Up, "2/fileCard"},
      {"1/fileCard", Qt::Key_Up, "0/stopJobButton"},
      {"1/fileCard", toEnd, "1/deleteFileButton"},
      {"1/deleteFileButton", toStart, "1/fileCard"},
      {"1/deleteFileButton", Qt::Key_Down, "2/deleteFileButton"},
      {"0/stopJobButton", Qt::Key_Up, "chooseFolderButton"},
      {"chooseFolderButton", Qt::Key_Down, "0/stopJobButton"},
      {"chooseFolderButton", toStart, "backButton"},
      {"backButton", toEnd, "chooseFolderButton"},
      {"backButton", Qt::Key_Down, "1/fileCard"},
  };
  // Each move starts from a forced focus, so one that fails does not shift the start of the next.
  for (const Move &m : moves) {
    focus(QString::fromLatin1(m.from));
    QTest::keyClick(&world.view, m.key);
    EXPECT_TRUE(test::waitUntil([&] { return where() == m.to; }, 2s))
        << m.from << " + " << QTest::toString(m.key) << " -> " << where().toStdString() << ", want " << m.to;
  }
}

TEST_P(RecordingsKeysGui, EveryControlIsReachedAndTheFocusStandsOut) {
  QQuickItem *page = world.item("recordingsScreen");
  ASSERT_TRUE(test::waitFor("the first row focused", [&] { return where() == "0/stopJobButton"; }));
  EXPECT_TRUE(test::walkReachesAll(world.view, page));
  for (QQuickItem *c : test::enabledControls(page)) {
    QQuickItem *control = test::namedControl(c);
    // The focus goes to the item that takes the keys, while the frame is looked for around its
    // named control. It has to settle before the picture is taken.
    c->forceActiveFocus();
    ASSERT_TRUE(test::focusSettled(control));
    EXPECT_TRUE(test::ringStandsOut(test::freshFrame(world.view), control));
  }
}

// A row that goes while it holds the focus hands it to the row that takes
// its place, or to the one above when it was the last: a scheduled job
// cancelled from its button, files deleted through the dialog.
TEST_P(RecordingsKeysGui, TheFocusStaysWithTheRowsWhenOneGoes) {
  ASSERT_TRUE(test::waitFor("the first row focused", [&] { return where() == "0/stopJobButton"; }));
  struct Gone {
    const char *from;
    bool confirm;  // the delete dialog asks first
    const char *to;
    std::size_t rowsLeft;
  };
  // The steps build on each other. Four rows become three when the job goes; deleting row 1 of
  // three lets the row below move up to 1; deleting row 1 of two removes the last row, so the
  // focus goes up to row 0.
  const Gone steps[] = {
      {"0/stopJobButton", false, "0/deleteFileButton", 3},
      {"1/deleteFileButton", true, "1/deleteFileButton", 2},
      {"1/deleteFileButton", true, "0/deleteFileButton", 1},
  };
  for (const Gone &g : steps) {
    SCOPED_TRACE(g.from);
    focus(QString::fromLatin1(g.from));
    QTest::keyClick(&world.view, Qt::Key_Return);
    if (g.confirm) {
      QObject *dialog = world.view.rootObject()->findChild<QObject *>("deleteRecordingDialog");
      ASSERT_TRUE(test::waitFor("the dialog", [&] { return dialog->property("opened").toBool(); }));
      QQuickItem *yes = world.item("deleteRecordingButton");
      ASSERT_NE(yes, nullptr);
      // The confirming button is focused explicitly, so the step does not depend on where the
      // dialog puts the focus first.
      yes->forceActiveFocus();
      QTest::keyClick(&world.view, Qt::Key_Return);
    }
    // Both conditions share one wait, because the row count and the focus need not change at the
    // same moment.
    EXPECT_TRUE(test::waitUntil([&] { return rows().size() == g.rowsLeft && where() == g.to; }, 5s))
        << where().toStdString() << " with " << rows().size() << " rows, want " << g.to;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, RecordingsKeysGui, ::testing::Values("en", "he"),
                         [](const auto &param) { return std::string(param.param); });

}  // namespace
}  // namespace solvane

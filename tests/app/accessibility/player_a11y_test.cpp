// The player page as a screen reader meets it, in English and Hebrew: its
// controls, the timeshift slider and the zap list.

#include "player_world.h"
#include "support/accessibility_audit.h"
#include "support/wait.h"

#include <QAccessibleValueInterface>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

// Every test starts on the player page with the test pattern already playing. The world owns the
// window, so one reset in TearDown ends both.
class PlayerA11y : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(waitFor("the accessibility bridge (run under tests/support/atspi-session)",
                        [] { return QAccessible::isActive(); }));
    world_ = std::make_unique<test::PlayerWorld>(QString::fromLatin1(GetParam()));
    world_->show({960, 540});
    // The tab has to exist before openPlayer can be invoked on it.
    ASSERT_TRUE(waitFor("the channels", [&] { return world_->view.isExposed() && world_->channelsTab(); }));
    // The argument is wrapped in a QVariant, the type in which a QML function without declared
    // types takes its parameters from C++.
    QMetaObject::invokeMethod(world_->channelsTab(), "openPlayer",
                              Q_ARG(QVariant, test::PlayerWorld::testPattern));
    ASSERT_TRUE(waitFor("the player", [&] { return world_->controller() != nullptr; }));
    // Opening a stream can take much longer than a change on the screen, so this wait sets its own
    // limit of 30 seconds.
    ASSERT_TRUE(waitFor(
        "playback", [&] { return world_->shown("playback", "started").toBool(); }, 30s));
  }
  void TearDown() override { world_.reset(); }

  QQuickItem *shown(const char *name) {
    return test::findShown(world_->view.contentItem(), QString::fromLatin1(name));
  }

  std::unique_ptr<test::PlayerWorld> world_;
};

TEST_P(PlayerA11y, TheControlsAreNamedOnceEachWhereTheyAreDrawn) {
  QObject *overlays = world_->controller("overlays");
  QMetaObject::invokeMethod(overlays, "showControls");
  // As while a sheet is open: the controls stay up for the whole walk.
  QMetaObject::invokeMethod(overlays, "sheetOpened");
  QQuickItem *controls = world_->item("playerControls");
  // Full opacity is awaited so that the audit does not begin while the controls are still fading
  // in.
  ASSERT_TRUE(waitFor("the controls", [&] { return controls->opacity() == 1.0; }));
  // A reader follows the focus onto a button of the controls.
  QQuickItem *next = shown("nextChannel");
  ASSERT_NE(next, nullptr);
  next->property("focusItem").value<QQuickItem *>()->forceActiveFocus();
  QStringList problems;
  EXPECT_TRUE(waitFor("no fault a reader meets", [&] {
    problems = test::accessibilityProblems(world_->view);
    return problems.isEmpty();
  })) << test::joined(problems);
  // Checked again after the audit: had the controls faded in the meantime, a result without faults
  // would say little about them.
  ASSERT_EQ(controls->opacity(), 1.0);

  // The reader's box of Back is the button's own box, mirrored or not.
  QQuickItem *back = shown("backButton");
  ASSERT_NE(back, nullptr);
  QQuickItem *surface = back->property("focusItem").value<QQuickItem *>();
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(surface);
  ASSERT_NE(iface, nullptr);
  // The whole rectangle is mapped, not just its origin. In a mirrored item 40 wide, the point (0,
  // 0) lands on the right edge, while the mapped rectangle still has its top left at the visual
  // left.
  const QRectF drawn = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height()));
  EXPECT_EQ(iface->rect().topLeft(), world_->view.mapToGlobal(drawn.topLeft().toPoint()));
}

TEST_P(PlayerA11y, TheTimeshiftSliderGivesItsRange) {
  // The slider is searched for by name among all children, shown or not, because this test does
  // not bring the controls up first.
  QQuickItem *slider = world_->view.rootObject()->findChild<QQuickItem *>(QStringLiteral("timeshiftSlider"));
  ASSERT_NE(slider, nullptr);
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(slider);
  ASSERT_NE(iface, nullptr);
  ASSERT_EQ(iface->role(), QAccessible::Slider);
  QAccessibleValueInterface *value = iface->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toDouble(), slider->property("from").toDouble());
  EXPECT_EQ(value->maximumValue().toDouble(), slider->property("to").toDouble());
  // Equal ends would pass both comparisons above, for example 0 and 0, yet give a reader no range.
  EXPECT_GT(value->maximumValue().toDouble(), value->minimumValue().toDouble());
}

TEST_P(PlayerA11y, TheZapListMarksThePlayingChannel) {
  QTest::keyClick(&world_->view, Qt::Key_C);
  ASSERT_TRUE(waitFor("the zap list", [&] { return world_->item("zapList") != nullptr; }));
  QStringList selected;
  ASSERT_TRUE(waitFor("one selected row", [&] {
    selected.clear();
    for (const test::ShownAccessible &a : test::shownAccessibles(world_->view)) {
      if (a.role == QAccessible::ListItem && a.iface->state().selected) selected << a.name;
    }
    // Exactly one row may be selected. This also makes front() valid below, since an empty list
    // ends the test here.
    return selected.size() == 1;
  })) << test::joined(selected);
  // Only the end is compared, so a row may speak other details before the channel's name.
  EXPECT_TRUE(selected.front().endsWith(QStringLiteral("Test Pattern"))) << selected.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Language, PlayerA11y, ::testing::Values(test::languageUnderTest()));

}  // namespace
}  // namespace solvane

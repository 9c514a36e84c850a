// "My recordings" and multi-view as a screen reader meets them.

#include "features/multiview/gui/multiview_world.h"
#include "features/recordings/gui/recordings_world.h"
#include "support/accessibility_audit.h"
#include "support/wait.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

::testing::AssertionResult bridgeActive() {
  // The result is returned and not asserted here, because a fatal assertion in a helper would
  // leave only the helper. The test wraps the call in ASSERT_TRUE and stops itself.
  return waitFor("the accessibility bridge (run under tests/support/atspi-session)",
                 [] { return QAccessible::isActive(); });
}

// Waits until the window holds no fault a reader would meet.
::testing::AssertionResult settles(QQuickWindow &window) {
  QStringList problems;
  if (test::waitUntil([&] {
        // Each poll replaces the list, so a failure reports what was still wrong at the last one.
        problems = test::accessibilityProblems(window);
        return problems.isEmpty();
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << test::joined(problems);
}

TEST(RecordingsA11y, ARecordingsListWithAJobIsNamedAndStatedRight) {
  ASSERT_TRUE(bridgeActive());
  test::RecordingsWorld world(QString::fromLatin1(test::languageUnderTest()));
  world.show({960, 700});
  ASSERT_TRUE(waitFor("the page", [&] { return world.view.isExposed() && world.controller(); }));
  // The job is added while the page is already open, so the list has to pick it up without being
  // opened again.
  world.scheduleInAnHour();
  ASSERT_TRUE(waitFor("the scheduled job", [&] {
    // The snapshot is kept in a variable because begin and end must come from the same vector.
    const std::vector<test::ShownAccessible> shown = test::shownAccessibles(world.view);
    return std::any_of(shown.begin(), shown.end(),
                       [](const test::ShownAccessible &a) { return a.name.contains(u"Evening Match"); });
  }));
  EXPECT_TRUE(settles(world.view));
}

TEST(MultiviewA11y, TilesAndTheLayoutButtonAreNamedAndStatedRight) {
  ASSERT_TRUE(bridgeActive());
  test::MultiviewWorld world(QString::fromLatin1(test::languageUnderTest()));
  world.show({1280, 720});
  ASSERT_TRUE(waitFor("the channels", [&] { return world.view.isExposed() && world.channelsTab(); }));
  ASSERT_NE(world.open(), nullptr);
  // The audit must wait for the multi-view page; before its controller exists, it could pass on
  // the channels alone.
  ASSERT_TRUE(waitFor("the page", [&] { return world.controller() != nullptr; }));
  EXPECT_TRUE(settles(world.view));
}

}  // namespace
}  // namespace solvane

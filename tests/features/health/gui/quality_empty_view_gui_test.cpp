// The quality filter's empty view on the channels tab over the real provider
// graph: it offers the check of channels never checked, follows the scan it
// starts, and then points at the filter when nothing passed.

#include "features/health/gui/health_gui.h"

namespace solvane {
namespace {

using test::waitUntil;

class QualityEmptyViewGui : public HealthScreensGui {};

TEST_F(QualityEmptyViewGui, EmptyViewOffersTheCheckFollowsItAndThenPointsAtTheFilter) {
  seed({});
  world.checker->hold = true;
  world.checker->verdict = [](const QString &) { return HealthStatus::dead; };
  world.show(QStringLiteral("en"), QSize(1280, 800), {test::unthrottledHealth()});

  QQuickItem *title = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    title = world.shown("qualityEmptyTitle");
    return text(title) == u"3 channels waiting to be checked"_qs;
  })) << text(title).toStdString();
  QQuickItem *scan = world.shown("qualityScanButton");
  ASSERT_TRUE(waitUntil([&] { return focused(scan); })) << "the remote lands on \"Scan now\"";

  QTest::keyClick(world.view.get(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return world.checker->held.size() == 3; }));
  ASSERT_TRUE(
      waitUntil([&] { return text(world.shown("qualityEmptyTitle")) == u"Checking channels..."_qs; }));
  world.checker->release(3);
  ASSERT_TRUE(waitUntil([&] {
    return text(world.shown("qualityEmptyTitle")) == u"No channel passed the quality filter"_qs;
  })) << text(world.shown("qualityEmptyTitle")).toStdString();
  EXPECT_EQ(world.scans().state()->summary->broken, 3);
}

}  // namespace
}  // namespace solvane

#include "main_window.h"

#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace solvane::host {
namespace {

// The offscreen platform's screen (800 x 600) is smaller than the window's
// 1280 x 720: the window is cut to lie on it.
TEST(MainWindow, LiesInsideTheScreensAvailableArea) {
  QWindow window;
  placeMainWindow(window);
  const QRect area = window.screen()->availableGeometry();
  ASSERT_LT(area.width(), kMainWindowRect.width);
  EXPECT_TRUE(area.contains(window.frameGeometry()))
      << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on " << area.width()
      << "x" << area.height();
  EXPECT_EQ(window.geometry().topLeft(), area.topLeft() + QPoint(10, 10));
}

}  // namespace
}  // namespace solvane::host

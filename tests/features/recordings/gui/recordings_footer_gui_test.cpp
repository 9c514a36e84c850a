// The folder line of "My recordings" in Hebrew: it reads from the right, and
// the path keeps its own direction inside it. Alone in its process, since the
// QML texts follow the first language they meet.

#include "features/recordings/gui/recordings_world.h"
#include "support/wait.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(RecordingsFooter, HebrewLineSitsOnTheRightWithThePathIsolated) {
  test::RecordingsWorld world{QStringLiteral("he")};
  world.show({960, 700});
  QQuickItem *footer = nullptr;
  const auto lineRect = [&] {
    return footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height())).toAlignedRect();
  };
  // Shown, with its path, and the page slid fully in.
  ASSERT_TRUE(test::waitFor("the folder line in place", [&] {
    footer = world.item("folderFooter");
    return world.view.isExposed() && footer && footer->isVisible() &&
           footer->property("text").toString().contains(world.folder) &&
           QRect(0, 0, world.view.width(), world.view.height()).contains(lineRect()) &&
           !world.item("pageStack")->property("busy").toBool();
  }));
  EXPECT_TRUE(footer->property("text").toString().endsWith(QChar(0x2068) + world.folder + QChar(0x2069)));

  const QImage shot = world.view.grabWindow();
  const QRect line = lineRect();
  // The commonest colour of the line is its background; ink is what differs.
  QHash<QRgb, int> counts;
  for (int x = line.left(); x <= line.right(); ++x)
    for (int y = line.top(); y <= line.bottom(); ++y) ++counts[shot.pixel(x, y)];
  QRgb background = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > counts.value(background)) background = it.key();
  int first = -1, last = -1;
  for (int x = line.left(); x <= line.right(); ++x) {
    for (int y = line.top(); y <= line.bottom(); ++y) {
      const QColor c = shot.pixelColor(x, y), b = QColor(background);
      if (std::abs(c.red() - b.red()) + std::abs(c.green() - b.green()) + std::abs(c.blue() - b.blue()) >
          90) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  ASSERT_GE(first, 0) << "no text drawn";
  EXPECT_LE(line.right() - last, 4) << "ink " << first << ".." << last << " in " << line.left() << ".."
                                    << line.right();
  EXPECT_GE(first - line.left(), 40);
}

}  // namespace
}  // namespace solvane

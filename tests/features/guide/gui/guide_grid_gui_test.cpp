// The guide tab in a real window, by keyboard alone: the cursor walks the
// blocks and rows, reaches the channel cell and opens the programme sheet;
// a row makes blocks only for the stretch around the view.

#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "features/guide/guide_world.h"
#include "support/local_zone.h"
#include "support/quick_host.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

int countBlocks(QQuickItem *item) {
  int n = 0;
  for (QQuickItem *child : item->childItems()) {
    if (QByteArray(child->metaObject()->className()).startsWith("GuideProgramBlock")) ++n;
    n += countBlocks(child);
  }
  return n;
}

TEST(GuideGridGui, TheKeyboardWalksTheGridAndOpensTheProgramme) {
  test::LocalZone zone("Europe/Berlin");
  const QDateTime now(QDate(2024, 5, 1), QTime(12, 10), Qt::LocalTime);
  test::GuideWorld world(now);
  world.storeHalfHours({"one", "two"}, QDate(2024, 5, 1), 3 * 48);
  world.channels = {test::guideChannel("a", "one"), test::guideChannel("b", "two")};
  world.extra = {
      deviceIsTvProvider.overrideWithValue(false),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
  };
  ProviderScope &scope = world.scope();
  ProviderScope::setRoot(&scope);
  (void)scope.notifier(localeProvider).set(QStringLiteral("he"));  // the grid stays left to right
  scope.flush();

  QQuickView view;
  test::showApp(view, {1280, 720});
  ASSERT_TRUE(test::waitUntil([&] { return view.isExposed(); }));
  QObject *shell = test::shellController(view);
  ASSERT_NE(shell, nullptr);
  QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 2));

  QQuickItem *grid = nullptr;
  QQuickItem *surface = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    grid = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideGrid"));
    surface = grid ? grid->findChild<QQuickItem *>(QStringLiteral("guideGridSurface")) : nullptr;
    return surface && grid->isVisible() && grid->width() > 0;
  }));
  QQuickItem *body = grid->findChild<QQuickItem *>(QStringLiteral("guideBody"));
  // Opened at now: 15 minutes before it at the start edge, the now line at now.
  const double nowX = (12 * 60 + 10) * 4.0;
  ASSERT_TRUE(test::waitUntil([&] { return body->property("contentX").toDouble() == nowX - 60; }));
  QQuickItem *line = grid->findChild<QQuickItem *>(QStringLiteral("guideNowLine"));
  EXPECT_DOUBLE_EQ(line->x(), nowX - 1);
  EXPECT_LT(line->mapToScene(QPointF()).x(), grid->mapToScene(QPointF(grid->width() / 2, 0)).x());

  // Two rows of 144 programmes, blocks only around the view.
  const int blocks = countBlocks(body);
  EXPECT_GT(blocks, 0);
  EXPECT_LT(blocks, 2 * 100);

  surface->forceActiveFocus();
  ASSERT_TRUE(test::waitUntil([&] { return surface->hasActiveFocus(); }));
  const auto key = [&](Qt::Key k) {
    QTest::keyClick(&view, k);
    QCoreApplication::processEvents();
  };
  auto cursor = [&] {
    return std::pair{grid->property("cursorRow").toInt(), grid->property("cursorIndex").toInt()};
  };
  EXPECT_EQ(cursor(), (std::pair{0, 24}));  // 12:00 to 12:30, running now
  key(Qt::Key_Right);
  EXPECT_EQ(cursor(), (std::pair{0, 25}));
  key(Qt::Key_Down);
  EXPECT_EQ(cursor(), (std::pair{1, 25}));
  key(Qt::Key_Left);
  key(Qt::Key_Up);
  EXPECT_EQ(cursor(), (std::pair{0, 24}));

  key(Qt::Key_Return);
  QObject *sheet = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    sheet = view.rootObject()->findChild<QObject *>(QStringLiteral("programSheet"));
    return sheet && sheet->property("visible").toBool();
  }));
  EXPECT_EQ(sheet->property("index").toInt(), 24);
  ProviderScope::setRoot(nullptr);
}

}  // namespace
}  // namespace solvane

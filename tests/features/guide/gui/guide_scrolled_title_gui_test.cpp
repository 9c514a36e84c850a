// A programme that began before the grid's visible start edge keeps its
// title and time in sight at that edge while the grid scrolls, in either
// direction of the interface.

#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "features/guide/guide_world.h"
#include "support/local_zone.h"
#include "support/quick_host.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

namespace solvane {
namespace {

QRectF sceneRect(const QQuickItem *item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

class GuideScrolledTitle : public ::testing::TestWithParam<const char *> {};

TEST_P(GuideScrolledTitle, TheTitleOfABlockBegunBeforeTheEdgeStaysInSight) {
  test::LocalZone zone("Europe/Berlin");
  // A two-hour match from 14:15 seen at 15:31: the grid opens at 15:16.
  const QDateTime now(QDate(2024, 5, 1), QTime(15, 31), Qt::LocalTime);
  test::GuideWorld world(now);
  const QDateTime day(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime);
  world.storeGuide({"one"},
                   {
                       test::GuideWorld::programme("one", day.addSecs(13 * 3600), 75, "Lunch News"),
                       test::GuideWorld::programme("one", day.addSecs(14 * 3600 + 900), 120, "Match"),
                       test::GuideWorld::programme("one", day.addSecs(16 * 3600 + 900), 60, "Evening"),
                   });
  world.channels = {test::guideChannel("a", "one")};
  world.extra = {
      deviceIsTvProvider.overrideWithValue(false),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
  };
  ProviderScope &scope = world.scope();
  ProviderScope::setRoot(&scope);
  (void)scope.notifier(localeProvider).set(QString::fromLatin1(GetParam()));
  scope.flush();

  QQuickView view;
  test::showApp(view, {1280, 720});
  ASSERT_TRUE(test::waitUntil([&] { return view.isExposed(); }));
  QObject *shell = test::shellController(view);
  ASSERT_NE(shell, nullptr);
  QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 2));
  QQuickItem *body = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    body = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideBody"));
    return body && body->isVisible() && body->width() > 0;
  }));
  const double startX = (15 * 60 + 31) * 4.0 - 60;
  ASSERT_TRUE(test::waitUntil([&] { return body->property("contentX").toDouble() == startX; }));

  QQuickItem *title = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    title = test::findVisual(body, [](QQuickItem *i) {
      return i->objectName() == QLatin1String("guideBlockTitle") && i->property("text") == "Match";
    });
    return title != nullptr;
  }));
  QQuickItem *block = title;
  while (block && !QByteArray(block->metaObject()->className()).startsWith("GuideProgramBlock"))
    block = block->parentItem();
  ASSERT_NE(block, nullptr);
  QQuickItem *time = test::findVisual(block, [](QQuickItem *i) {
    return i->property("text").toString().startsWith(QStringLiteral("14:15"));
  });
  ASSERT_NE(time, nullptr);

  // Whole title and time inside the visible part of the block, also after
  // scrolling on by 40 minutes; scrolled back to the block's start they
  // sit at its start again.
  for (const double x : {startX, startX + 160, (14 * 60 + 15) * 4.0 - 100}) {
    body->setProperty("contentX", x);
    ASSERT_TRUE(test::waitUntil([&] {
      const QRectF seen = sceneRect(body).intersected(sceneRect(block));
      const QRectF t = sceneRect(title);
      const QRectF s = sceneRect(time);
      return title->width() >= title->implicitWidth() && seen.contains(t) && t.width() > 0 &&
             s.left() >= seen.left() && s.right() <= seen.right() + 0.5;
    })) << "at "
        << x << ": title " << sceneRect(title).left() << ".." << sceneRect(title).right() << ", view "
        << sceneRect(body).intersected(sceneRect(block)).left();
  }
  // At rest at the block's own start the text begins at its margin.
  if (QString::fromLatin1(GetParam()) == QLatin1String("en")) {
    EXPECT_NEAR(sceneRect(title).left(), sceneRect(block).left() + 6, 0.5);
  }
  ProviderScope::setRoot(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, GuideScrolledTitle, ::testing::Values("en", "he"));

}  // namespace
}  // namespace solvane

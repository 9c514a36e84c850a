// "Add source" by the arrows: the stop between the top bar and the list, two
// keys from the list's first row instead of the last stop below the library.

#include "sources_tab_fixture.h"

#include "support/quick_host.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::waitUntil;

class SourcesTabAddStop : public ::testing::TestWithParam<const char *> {};

TEST_P(SourcesTabAddStop, AddSourceIsTheStopBetweenTheTopBarAndTheList) {
  auto &world = test::SourcesTabWorld::instance();
  world.seedSamples();
  world.setLanguage(QString::fromLatin1(GetParam()));
  const std::unique_ptr<QQuickView> view = world.showTab(QSize(900, 800));
  ASSERT_TRUE(view);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QQuickItem *tab = test::SourcesTabWorld::tab(*view);
  const auto named = [&](const char *name) {
    return test::findVisual(tab, [name](QQuickItem *i) { return i->objectName() == QLatin1String(name); });
  };
  QQuickItem *list = named("sourcesList");
  QQuickItem *refresh = named("refreshAllButton");
  QQuickItem *add = named("addSourceButton");
  ASSERT_TRUE(list && refresh && add);
  ASSERT_TRUE(waitUntil([&] { return list->isVisible() && refresh->isEnabled(); }));
  ASSERT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > list->height(); }));
  const auto key = [&](Qt::Key k) {
    QTest::keyClick(view.get(), k);
    QCoreApplication::processEvents();
  };
  const auto onAdd = [&] { return add->property("focused").toBool(); };
  const auto inList = [&] { return view->activeFocusItem() && list->isAncestorOf(view->activeFocusItem()); };

  refresh->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return refresh->hasActiveFocus(); }));
  key(Qt::Key_Down);
  ASSERT_TRUE(waitUntil(onAdd));
  key(Qt::Key_Down);
  ASSERT_TRUE(waitUntil(inList));
  QQuickItem *first = view->activeFocusItem();
  // The list's first row is near the top: Up reaches the top bar, Down
  // "Add source".
  EXPECT_LT(first->mapToItem(list, QPointF()).y(), 200);
  key(Qt::Key_Up);
  ASSERT_TRUE(waitUntil([&] { return refresh->hasActiveFocus(); }));
  key(Qt::Key_Down);
  ASSERT_TRUE(waitUntil(onAdd));
  key(Qt::Key_Up);
  ASSERT_TRUE(waitUntil([&] { return refresh->hasActiveFocus(); }));

  // Selecting it opens the add menu.
  key(Qt::Key_Down);
  ASSERT_TRUE(waitUntil(onAdd));
  key(Qt::Key_Return);
  QObject *sheet = tab->findChild<QObject *>("addSheet");
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
  EXPECT_TRUE(waitUntil(onAdd));
  world.setLanguage(QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, SourcesTabAddStop, ::testing::Values("en", "he"));

}  // namespace
}  // namespace solvane

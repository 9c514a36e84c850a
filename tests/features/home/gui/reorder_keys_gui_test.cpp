// The reorder page by keyboard or remote alone: it opens on the first
// channel's handle under a hint that says how the keys move a channel, and
// a picked-up row says how to move it and put it down.

#include "domain/home/favorites.h"
#include "home_world.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::waitUntil;

// Runs the real app on a seeded HomeWorld, once per language, and drives the reorder page with key
// presses. The helpers look the page up afresh at each call, so the test can poll them with
// waitUntil until a key has taken effect, and it sends the next key only then.
class ReorderKeys : public ::testing::TestWithParam<const char *> {
 protected:
  // Hidden items don't count, so null means absent or not visible. Without a second argument the
  // search starts at the root.
  QQuickItem *named(const char *name, QQuickItem *under = nullptr) {
    return test::findVisual(under ? under : view.rootObject(), [&](QQuickItem *i) {
      return i->objectName() == QLatin1String(name) && i->isVisible();
    });
  }
  // The row whose handle has the keyboard focus, or null.
  QQuickItem *focusedRow() {
    // Climbs from the focused item to a handle, then from there to its row. Focus elsewhere in a
    // row gives null.
    for (QQuickItem *i = view.activeFocusItem(); i; i = i->parentItem()) {
      if (i->objectName() == u"dragHandle") {
        for (QQuickItem *r = i; r; r = r->parentItem()) {
          if (r->objectName() == u"reorderRow") return r;
        }
      }
    }
    return nullptr;
  }
  int focusedIndex() {
    QQuickItem *row = focusedRow();
    return row ? row->property("index").toInt() : -1;
  }
  // Read from the scope, not from the page, so it shows the order the app holds.
  QStringList keys() {
    QStringList out;
    for (const auto &c : *world.scope().read(favoriteChannelsProvider)) out << c->key;
    return out;
  }

  // Declared before the view, so it is destroyed after it and the QML never outlives its scope.
  test::HomeWorld world{test::HomeWorldOptions{}, QString::fromLatin1(GetParam())};
  QQuickView view;
};

TEST_P(ReorderKeys, TheFirstHandleHasTheFocusAndTheHintsSayHowTheKeysMoveAChannel) {
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1280, 800);
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  view.show();
  ASSERT_TRUE(waitUntil([&] { return view.isExposed() && named("homeScreen"); }));
  QMetaObject::invokeMethod(named("homeScreen"), "openReorder");
  ASSERT_TRUE(waitUntil([&] { return focusedIndex() == 0; }));
  QQuickItem *hint = named("reorderKeysHint");
  ASSERT_NE(hint, nullptr);
  EXPECT_FALSE(hint->property("text").toString().isEmpty());
  // A hint that shows this identifier instead of words would pass the check for empty text.
  EXPECT_NE(hint->property("text").toString(), QStringLiteral("homeReorderKeysHint"));
  EXPECT_EQ(named("reorderMovingHint"), nullptr);

  const QStringList before = keys();
  ASSERT_EQ(before.size(), 6);
  QTest::keyClick(&view, Qt::Key_Return);
  // The hint must be inside the focused row, not just somewhere on the page.
  ASSERT_TRUE(waitUntil([&] { return named("reorderMovingHint", focusedRow()) != nullptr; }));
  QTest::keyClick(&view, Qt::Key_Down);
  ASSERT_TRUE(waitUntil([&] { return focusedIndex() == 1; }));
  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return named("reorderMovingHint") == nullptr; }));
  // One step down swaps the first two: a b c d e f becomes b a c d e f.
  const QStringList expected{before[1], before[0], before[2], before[3], before[4], before[5]};
  EXPECT_TRUE(waitUntil([&] { return keys() == expected; }));

  QTest::keyClick(&view, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return named("reorderFavoritesScreen") == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Languages, ReorderKeys, ::testing::Values("en", "ar"));

}  // namespace
}  // namespace solvane

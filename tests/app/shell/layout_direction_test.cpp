// Layout in a real window: Latin titles, the grouping bar's ends and the
// dialogs' button order follow the language's direction; dialog texts fit.

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "shell_window.h"
#include "support/quick_host.h"

namespace solvane {
namespace {

using test::findVisual;
using test::ShellWindow;
using test::waitUntil;

// The item's left edge in window terms, so that items with different parents can be compared.
double sceneX(QQuickItem *item) { return item->mapToScene(QPointF()).x(); }

TEST(LayoutDirection, DialogButtonsFollowTheLanguage) {
  struct Case {
    const char *dialog;
  };
  const Case cases[] = {{"PinDialog"}, {"NewPinDialog"}, {"DatePickerDialog"}};
  for (const char *language : {"en", "he"}) {
    // Each language gets its own window, built with that language from the start.
    ShellWindow window(1280, 720, language);
    for (const Case &c : cases) {
      // The dialog is held in a property of a plain Item, since a dialog is not an Item itself and
      // create() hands back a visual one.
      const QByteArray qml = QByteArray(c.dialog) + " {}";
      QQuickItem *host =
          window.create(window.item("homeScreen"), "Item { property var dialog: " + qml + " }");
      ASSERT_NE(host, nullptr) << c.dialog;
      QObject *dialog = host->property("dialog").value<QObject *>();
      ASSERT_NE(dialog, nullptr) << c.dialog;
      QMetaObject::invokeMethod(dialog, "open");
      // The opened flag turns true only once the enter transition is over.
      ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); })) << c.dialog;
      auto *footer = dialog->property("footer").value<QQuickItem *>();
      ASSERT_NE(footer, nullptr);
      // The buttons are told apart by their properties, not by their text, which differs between
      // languages: the cancel button is flat, and the accent button is the one with a textColor.
      QQuickItem *cancel =
          findVisual(footer, [](QQuickItem *i) { return i->property("flat").toBool() && i->isVisible(); });
      QQuickItem *accent = findVisual(
          footer, [](QQuickItem *i) { return i->property("textColor").isValid() && i->isVisible(); });
      ASSERT_TRUE(cancel && accent) << c.dialog;
      // Before the footer is laid out both buttons may stand at the same place, so the positions
      // count only once they have a width.
      ASSERT_TRUE(waitUntil([&] { return accent->width() > 0 && cancel->width() > 0; }));
      // Dark text on the accent colour.
      EXPECT_EQ(accent->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>(),
                QColor(0xFF00201Au))
          << c.dialog;
      // The accent button stands at the end side: right of cancel in English, left of it in
      // Hebrew.
      if (QByteArray(language) == "en") {
        EXPECT_GT(sceneX(accent), sceneX(cancel)) << c.dialog << " in " << language;
      } else {
        EXPECT_LT(sceneX(accent), sceneX(cancel)) << c.dialog << " in " << language;
      }
      // The dialog must be fully hidden before its host is deleted, so that it can't cover the
      // next one.
      QMetaObject::invokeMethod(dialog, "close");
      ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
      delete host;
    }
  }
}

TEST(LayoutDirection, LatinTitleAndSegmentEndsFollowHebrew) {
  for (const char *language : {"en", "he"}) {
    const bool rtl = QByteArray(language) == "he";
    ShellWindow window(1280, 720, language);
    window.goTo(1);
    QQuickItem *tab = window.item("channelsScreen");
    QQuickItem *title = nullptr;
    // The search is repeated because the title may not be visible yet just after the page switch.
    ASSERT_TRUE(waitUntil([&] {
      title =
          findVisual(tab, [](QQuickItem *i) { return i->objectName() == u"topBarTitle" && i->isVisible(); });
      return title != nullptr;
    }));
    EXPECT_EQ(title->property("text").toString(), "Solvane");
    // The effective alignment includes mirroring. The title is Latin in both languages, so an
    // alignment taken from the text would stay left in Hebrew.
    EXPECT_EQ(title->property("effectiveHorizontalAlignment").toInt(), rtl ? Qt::AlignRight : Qt::AlignLeft);

    // A bar of three segments: the first stands at the start side, and its
    // square half faces the inner side.
    QQuickItem *bar = window.create(tab, R"(
        SegmentedButton { x: 100; y: 100; width: 300; height: 40; segments: ["a", "b", "c"]; currentIndex: 0 })");
    ASSERT_NE(bar, nullptr);
    QCoreApplication::processEvents();
    std::vector<QQuickItem *> segments;
    // Collects the segments depth first, so they come in the order of their creation, not of their
    // place on screen. A segment is known by having both properties.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
      for (QQuickItem *child : i->childItems()) {
        if (child->property("accessibleRole").isValid() && child->property("frameColor").isValid())
          segments.push_back(child);
        walk(child);
      }
    };
    walk(bar);
    ASSERT_EQ(segments.size(), 3u);
    // Confirms by name that the first one found is "a" before its position is compared.
    QQuickItem *first = segments[0]->property("accessibleName").toString() == u"a" ? segments[0] : nullptr;
    ASSERT_NE(first, nullptr);
    // In English "a" is left of "c"; in Hebrew the comparison must turn out false.
    EXPECT_EQ(sceneX(first) < sceneX(segments[2]), !rtl) << language;
    // The fill of the selected first segment and its square half.
    QQuickItem *square = findVisual(first, [](QQuickItem *i) {
      // The square half is a rectangle without radius, narrower than the rounded one it lies on;
      // together they leave only the outer corners round.
      return i->isVisible() && i->inherits("QQuickRectangle") && i->property("radius").toDouble() == 0 &&
             i->parentItem() && i->parentItem()->property("radius").toDouble() > 0 &&
             i->width() < i->parentItem()->width();
    });
    ASSERT_NE(square, nullptr) << language;
    // Centres are compared because the left edges could coincide when the square half is on the
    // left.
    const double firstCentre = sceneX(first) + first->width() / 2;
    const double squareCentre = sceneX(square) + square->width() / 2;
    // Inner side: towards the bar's middle.
    EXPECT_EQ(squareCentre > firstCentre, !rtl) << language;
    delete bar;
  }
}

TEST(DialogLayout, ThePasteHintWrapsInsideThePadding) {
  // A narrow window, so that the hint is too long for one line.
  ShellWindow window(600, 900);
  QQuickItem *host = window.create(window.item("homeScreen"),
                                   "Item { property var dialog: AddAdultSourceDialog { controller: null } }");
  ASSERT_NE(host, nullptr);
  QObject *dialog = host->property("dialog").value<QObject *>();
  QMetaObject::invokeMethod(dialog, "openEmpty");
  ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
  auto *content = dialog->property("contentItem").value<QQuickItem *>();
  QQuickItem *hint = findVisual(content, [](QQuickItem *i) { return i->objectName() == u"pasteHint"; });
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_GT(hint->property("lineCount").toInt(), 1) << "cut to one line";
  EXPECT_GE(hint->x(), 8) << "no inner padding";
  // The hint sits deeper in the tree, so its rectangle is mapped to the content item before the
  // edges are compared.
  const QRectF inContent = hint->mapRectToItem(content, QRectF(0, 0, hint->width(), hint->height()));
  EXPECT_LE(inContent.bottom(), content->height()) << "hint taller than its field";
  EXPECT_LE(inContent.right(), content->width());
  delete host;
}

// About 41 presses used to lie before "Add source": it now comes right after
// the navigation and the top bar.
TEST(KeyboardReach, TabReachesAddSourceSoon) {
  ShellWindow window(1280, 720);
  window.goTo(3);
  ASSERT_TRUE(waitUntil([&] { return window.item("sourcesScreen")->isVisible(); }));
  // The focus may rest on an item inside the button, so the parents are searched as well.
  const auto onAdd = [&] {
    for (QQuickItem *c = window.view().activeFocusItem(); c; c = c->parentItem()) {
      if (c->objectName() == u"addSourceButton") return true;
    }
    return false;
  };
  int presses = 0;
  // The limit of 10 ends the loop if the button is never reached; a hit on the tenth press still
  // passes.
  while (!onAdd() && presses < 10) {
    QTest::keyClick(&window.view(), Qt::Key_Tab);
    ++presses;
  }
  EXPECT_TRUE(onAdd()) << "not reached in " << presses << " presses";
}

}  // namespace
}  // namespace solvane

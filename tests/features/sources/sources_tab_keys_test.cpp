// The sources tab by keys alone and its layout: the add menu and both of its
// dialogs (the file dialog in a real window), focus coming back, a new card
// scrolled into sight, the floating button clear of the list.

#include "sources_tab_fixture.h"

#include "features/sources/sources_controller.h"
#include "support/focus_walk.h"
#include "support/http_server.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace solvane {
namespace {

using test::findVisual;
using test::waitUntil;

QQuickItem *named(QQuickItem *root, const char *name) {
  return findVisual(
      root, [name](QQuickItem *i) { return i->objectName() == QLatin1String(name) && i->isVisible(); });
}

class SourcesTabKeys : public ::testing::Test {
 protected:
  void show(QSize size, const QString &language = "en") {
    test::SourcesTabWorld::instance().setLanguage(language);
    view = test::SourcesTabWorld::instance().showTab(size);
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    tab = test::SourcesTabWorld::tab(*view);
    ASSERT_NE(tab, nullptr);
    controller = qvariant_cast<SourcesController *>(tab->property("controller"));
    ASSERT_TRUE(waitUntil([&] { return controller->loaded(); }));
  }
  void key(int k) {
    QTest::keyClick(view.get(), static_cast<Qt::Key>(k));
    QCoreApplication::processEvents();
  }
  QQuickItem *focused() { return view->activeFocusItem(); }
  // The named frame (or control) that holds the focus.
  bool focusIsIn(const char *name) {
    for (QQuickItem *c = focused(); c; c = c->parentItem()) {
      if (c->objectName() == QLatin1String(name)) return true;
    }
    return false;
  }
  QColor theme(const char *colour) {
    QQmlExpression e(qmlContext(tab), tab, QStringLiteral("Theme.") + QLatin1String(colour));
    return e.evaluate().value<QColor>();
  }

  std::unique_ptr<QQuickView> view;
  QQuickItem *tab = nullptr;
  SourcesController *controller = nullptr;
};

TEST_F(SourcesTabKeys, TheAddMenuAndBothDialogsWorkByKeysAndGiveTheFocusBack) {
  show(QSize(900, 800));
  // "Add source" comes early in the Tab order, whatever the list holds.
  int presses = 0;
  while (!focusIsIn("addSourceButton") && presses < 4) {
    key(Qt::Key_Tab);
    ++presses;
  }
  ASSERT_TRUE(focusIsIn("addSourceButton")) << "not reached in " << presses << " presses";

  QObject *sheet = tab->findChild<QObject *>("addSheet");
  QObject *dialog = tab->findChild<QObject *>("sourceDialog");
  QObject *files = tab->findChild<QObject *>("fileDialog");
  ASSERT_TRUE(sheet && dialog && files);

  // The menu's entries take the focus; the arrows stay inside the sheet.
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  EXPECT_TRUE(focusIsIn("addChoice0"));
  key(Qt::Key_Down);
  EXPECT_TRUE(focusIsIn("addChoice1"));
  key(Qt::Key_Down);
  EXPECT_TRUE(focusIsIn("addChoice1")) << "left the sheet";
  key(Qt::Key_Up);
  ASSERT_TRUE(focusIsIn("addChoice0"));

  // "From a link": the dialog, then Escape returns to the button.
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
  EXPECT_TRUE(focusIsIn("linkField"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil(
      [&] { return !dialog->property("visible").toBool() && !sheet->property("visible").toBool(); }));
  EXPECT_TRUE(waitUntil([&] { return focusIsIn("addSourceButton"); })) << "focus lost after the link dialog";

  // "From a file on this device": the file dialog opens in the window and
  // closes with Escape.
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  key(Qt::Key_Down);
  ASSERT_TRUE(focusIsIn("addChoice1"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return files->property("opened").toBool() && focusIsIn("filePickerList"); }));
  ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !files->property("visible").toBool(); }));
  EXPECT_TRUE(waitUntil([&] { return focusIsIn("addSourceButton"); })) << "focus lost after the file dialog";
}

TEST_F(SourcesTabKeys, ANewCardIsScrolledIntoSightAndTheButtonCoversNoRow) {
  auto &world = test::SourcesTabWorld::instance();
  world.seedSamples();
  test::HttpServer server;
  server.route("/new.m3u", test::Reply{.body = "#EXTM3U\n#EXTINF:-1,A\nhttp://s/a\n"});
  show(QSize(600, 900));
  QQuickItem *list = named(tab, "sourcesList");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > list->height() + 200; }));

  // The floating button lies outside the list, which ends above it.
  QQuickItem *add = named(tab, "addSourceButton");
  const QRectF listRect = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
  const QRectF addRect = add->mapRectToScene(QRectF(0, 0, add->width(), add->height()));
  EXPECT_FALSE(listRect.intersects(addRect));

  // Scrolled to the library's end, a new source's card comes into sight.
  QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -100000));
  ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
  const int before = controller->cards()->rowCount();
  controller->addLink(server.url("/new.m3u").toString(), "Newest", 24);
  QQuickItem *card = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    card = findVisual(list, [](QQuickItem *i) {
      return i->property("name").toString() == u"Newest" && i->property("sourceId").isValid();
    });
    return controller->cards()->rowCount() == before + 1 && card != nullptr;
  }));
  EXPECT_TRUE(waitUntil([&] {
    const QRectF r = card->mapRectToItem(list, QRectF(0, 0, card->width(), card->height()));
    return r.top() >= 0 && r.bottom() <= list->height();
  })) << "the new card is out of sight";

  // A library row focused below the visible part comes into sight.
  QQuickItem *lastTile = nullptr;
  findVisual(list, [&](QQuickItem *i) {
    if (i->property("accessibleRole").toInt() == QAccessible::CheckBox && i->property("focusItem").isValid())
      lastTile = i;
    return false;
  });
  ASSERT_NE(lastTile, nullptr);
  QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, 100000));
  ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
  lastTile->property("focusItem").value<QQuickItem *>()->forceActiveFocus();
  EXPECT_TRUE(waitUntil([&] {
    const QRectF r = lastTile->mapRectToItem(list, QRectF(0, 0, lastTile->width(), lastTile->height()));
    return r.top() >= 0 && r.bottom() <= list->height();
  })) << "the focused library row is out of sight";

  // Delete asks in red: the error colour, with dark text on it.
  QMetaObject::invokeMethod(
      tab, "onCardMenu", Q_ARG(QVariant, card->property("sourceId")), Q_ARG(QVariant, "delete"),
      Q_ARG(QVariant, QVariant::fromValue(card->property("focusItem").value<QQuickItem *>())));
  QQuickItem *confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    confirm = named(view->contentItem(), "confirmDeleteButton");
    return confirm != nullptr && confirm->width() > 0;
  }));
  auto *background = confirm->property("background").value<QQuickItem *>();
  auto *label = confirm->property("contentItem").value<QQuickItem *>();
  ASSERT_TRUE(background && label);
  EXPECT_EQ(background->property("color").value<QColor>(), theme("error"));
  EXPECT_EQ(label->property("color").value<QColor>(), theme("onError"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] {
    return focusIsIn("sourceCard") || focused() == card->property("focusItem").value<QQuickItem *>();
  })) << "focus back on the card";
}

// Right to left: the headings stand at the right like the rest.
// Over sample sources and library lists, in English and Hebrew: the keys go
// where the eye expects and reach every control from "Add source".
TEST_F(SourcesTabKeys, ArrowsReachEveryControlWhereTheEyeExpects) {
  test::SourcesTabWorld::instance().seedSamples();
  for (const char *language : {"en", "he"}) {
    SCOPED_TRACE(language);
    show(QSize(1200, 800), QString::fromLatin1(language));
    // Every card and list in place first: a card that comes later moves the
    // tiles, and the first step's tile would end up beside "Add source".
    ASSERT_TRUE(waitUntil([&] {
      return test::findByPath(tab, QStringLiteral("sourcesList/sourceCard#3")) != nullptr &&
             test::findByPath(tab, QStringLiteral("libraryTile#1")) != nullptr;
    }));
    test::runFocusSteps(
        *view,
        {
            // Beside nothing: a library row keeps the focus
            // rather than going up to the top bar.
            {"sources", "libraryTile#1", Qt::Key_Right, "libraryTile#1"},
            {"sources", "sourcesList/sourceCard#0", Qt::Key_Right, "sourcesList/cardSwitch#0"},
            {"sources", "", Qt::Key_Right, "sourcesList/cardMenuButton#0"},
            {"sources", "", Qt::Key_Left, "sourcesList/cardSwitch#0"},
            {"sources", "", Qt::Key_Left, "sourcesList/sourceCard#0"},
            {"sources", "sourcesList/cardSwitch#0", Qt::Key_Down, "sourcesList/sourceCard#1"},
            {"sources", "libraryTile#1", Qt::Key_Up, "libraryTile#0"},
            {"sources", "addSourceButton", Qt::Key_Up, "refreshAllButton"},
            {"sources", "refreshAllButton", Qt::Key_Down, "addSourceButton"},
        },
        language == std::string("he"));
    const test::FocusWalk walk = test::walkFocus(
        *view, named(tab, "addSourceButton")->property("focusItem").value<QQuickItem *>(), tab, 400);
    EXPECT_TRUE(walk.badStops.isEmpty()) << walk.badStops.join(u'\n').toStdString();
    const QStringList missed = test::unreached(walk, tab);
    EXPECT_TRUE(missed.isEmpty()) << missed.join(u'\n').toStdString();
    view.reset();
  }
}

TEST_F(SourcesTabKeys, HeadingsFollowTheLayoutDirection) {
  test::SourcesTabWorld::instance().seedSamples();
  show(QSize(900, 800), "he");
  for (const char *name : {"mySourcesHeading", "libraryHeading"}) {
    QQuickItem *heading = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (heading = named(tab, name)) != nullptr; })) << name;
    EXPECT_EQ(heading->width(), heading->parentItem()->width()) << name;
    EXPECT_EQ(heading->property("effectiveHorizontalAlignment").toInt(), Qt::AlignRight) << name;
  }
}

// The file picker is drawn in the theme's colours: its list is dark and the
// names readable on it.
TEST_F(SourcesTabKeys, TheFilePickerIsDarkAndItsNamesReadable) {
  show(QSize(900, 800));
  QObject *files = tab->findChild<QObject *>("fileDialog");
  ASSERT_NE(files, nullptr);
  QMetaObject::invokeMethod(files, "openWith", Q_ARG(QVariant, QString()));
  QQuickItem *list = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    list =
        findVisual(view->contentItem(), [](QQuickItem *i) { return i->objectName() == u"filePickerList"; });
    return list && list->isVisible() && list->height() > 0 && files->property("opened").toBool();
  }));
  const auto lightnessAt = [&](QQuickItem *item, QPointF at) {
    const QImage shot = view->grabWindow();
    const QPointF p = item->mapToScene(at) * shot.devicePixelRatio();
    return shot.pixelColor(p.toPoint()).lightnessF();
  };
  EXPECT_LT(lightnessAt(list, {list->width() - 8, list->height() - 4}), 0.3) << "file list";
  EXPECT_GT(theme("onSurface").lightnessF(), 0.7);
  QMetaObject::invokeMethod(files, "close");
  ASSERT_TRUE(waitUntil([&] { return !files->property("visible").toBool(); }));
}

}  // namespace
}  // namespace solvane

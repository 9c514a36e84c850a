// The guide as a screen reader meets it: each programme under the cursor is
// a cell a reader hears with its channel, times and state, and the
// programme sheet speaks its details.

#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "features/guide/guide_world.h"
#include "l10n/app_localizations.h"
#include "support/accessibility_audit.h"
#include "support/local_zone.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::waitFor;

// The shown cell that reports the focus, or null.
QAccessibleInterface *focusedCell(QQuickWindow &window) {
  // Returns the first match among the shown interfaces. The state is read at the time of the call,
  // so callers poll this and fetch the cell again after each key.
  for (const test::ShownAccessible &a : test::shownAccessibles(window)) {
    if (a.role == QAccessible::Cell && a.iface->state().focused) return a.iface;
  }
  return nullptr;
}

TEST(GuideA11y, TheCursorIsACellWithItsChannelTimesAndState) {
  ASSERT_TRUE(waitFor("the accessibility bridge (run under tests/support/atspi-session)",
                      [] { return QAccessible::isActive(); }));
  // The zone is set before any local time is made: the 12:10 below and the times expected in the
  // cell's name are all read in it.
  test::LocalZone zone("Europe/Berlin");
  const QDateTime now(QDate(2024, 5, 1), QTime(12, 10), Qt::LocalTime);
  test::GuideWorld world(now);
  // 48 half hours fill the whole day. The titles carry the guide id and a count from zero, so the
  // programme starting at 12:00 is number 24 (12 × 2).
  world.storeHalfHours({"one", "two"}, QDate(2024, 5, 1), 48);
  // Channel a takes its programmes from guide id "one" and channel b from "two", so the start of a
  // title tells which row a cell belongs to.
  world.channels = {test::guideChannel("a", "one"), test::guideChannel("b", "two")};
  world.extra = {
      deviceIsTvProvider.overrideWithValue(false),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
  };
  ProviderScope &scope = world.scope();
  // The root is set before the view is made, and it points to a scope that comes from the local
  // world. It must not stay set once that world is gone.
  ProviderScope::setRoot(&scope);
  const QString language = QString::fromLatin1(test::languageUnderTest());
  (void)scope.notifier(localeProvider).set(language);
  // The language change is flushed before the window is made, so the page is built in the language
  // that the expected texts use.
  scope.flush();
  const AppLocalizations &texts =
      AppLocalizations::forLanguage(language == u"he" ? Language::he : Language::en);

  QQuickView view;
  test::showApp(view, {1280, 720});
  ASSERT_TRUE(waitFor("the window", [&] { return view.isExposed(); }));
  QMetaObject::invokeMethod(test::shellController(view), "goTo", Q_ARG(int, 2));
  QQuickItem *surface = nullptr;
  // The grid may exist before it is laid out, so its width is checked as well as its visibility.
  // The surface is searched for inside the grid and stays null while there is no grid.
  ASSERT_TRUE(waitFor("the grid", [&] {
    QQuickItem *grid = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideGrid"));
    surface = grid ? grid->findChild<QQuickItem *>(QStringLiteral("guideGridSurface")) : nullptr;
    return surface != nullptr && grid->isVisible() && grid->width() > 0;
  }));
  // The surface takes the keys for the whole grid, while the cell under its cursor is what reports
  // itself as focused.
  surface->forceActiveFocus();

  // The running programme of the first row: 12:00 to 12:30, on now.
  QAccessibleInterface *cell = nullptr;
  ASSERT_TRUE(waitFor("a focused cell", [&] { return (cell = focusedCell(view)) != nullptr; }));
  const QString running = cell->text(QAccessible::Name);
  // At 12:10 the running half hour is 12:00 to 12:30, number 24 of the day. The comma closes the
  // title and separates it from the details that follow.
  EXPECT_TRUE(running.startsWith(QStringLiteral("one 24, ")));
  EXPECT_TRUE(running.contains(QStringLiteral("12:00")) && running.contains(QStringLiteral("12:30")))
      << running.toStdString();
  // The state comes last in the name, so its presence or absence can be tested with endsWith
  // alone.
  EXPECT_TRUE(running.endsWith(", " + texts.text(QStringLiteral("guideNow")))) << running.toStdString();
  const QString channel = test::guideChannel("a", "one")->name;
  EXPECT_TRUE(running.contains(channel)) << running.toStdString();

  // The next one is not on now; the row below names its own channel.
  QTest::keyClick(&view, Qt::Key_Right);
  // Right moves from number 24 to number 25, which starts at 12:30. The cell is looked up at each
  // poll, since the old one may still report the focus just after the key.
  ASSERT_TRUE(waitFor("the next cell", [&] {
    cell = focusedCell(view);
    return cell != nullptr && cell->text(QAccessible::Name).startsWith(QStringLiteral("one 25, "));
  }));
  EXPECT_FALSE(cell->text(QAccessible::Name).endsWith(", " + texts.text(QStringLiteral("guideNow"))));
  QTest::keyClick(&view, Qt::Key_Down);
  ASSERT_TRUE(waitFor("the row below", [&] {
    cell = focusedCell(view);
    // Only the row is checked, by its guide id; the half hour the cursor lands on is left open.
    return cell != nullptr && cell->text(QAccessible::Name).startsWith(QStringLiteral("two "));
  }));
  EXPECT_TRUE(cell->text(QAccessible::Name).contains(test::guideChannel("b", "two")->name));
  QStringList problems;
  EXPECT_TRUE(waitFor("no fault a reader meets", [&] {
    // Assigned at each poll and printed only on failure, so the message shows the faults of the
    // last poll.
    problems = test::accessibilityProblems(view);
    return problems.isEmpty();
  })) << test::joined(problems);

  // The programme sheet: a named dialog with its title, time and channel.
  QTest::keyClick(&view, Qt::Key_Return);
  QAccessibleInterface *sheet = nullptr;
  ASSERT_TRUE(waitFor("the programme sheet", [&] {
    for (const test::ShownAccessible &a : test::shownAccessibles(view)) {
      // The sheet is named after its programme, so its title starts with the guide id of the row
      // the cursor was on.
      if (a.role == QAccessible::Dialog && a.name.startsWith(QStringLiteral("two "))) sheet = a.iface;
    }
    return sheet != nullptr;
  }));
  const QString title = sheet->text(QAccessible::Name);
  const QString channel2 = test::guideChannel("b", "two")->name;
  QStringList spoken;
  // Waits for the sheet to rise into sight.
  EXPECT_TRUE(waitFor("the sheet's title, channel and times", [&] {
    // Cleared at each poll, so title, channel and time have to be on show together and cannot be
    // gathered from different moments.
    spoken.clear();
    for (const test::ShownAccessible &a : test::shownAccessibles(view)) {
      if (a.role == QAccessible::StaticText || a.role == QAccessible::Heading) spoken << a.name;
    }
    // Title and channel must each be a whole text of their own, while the time may be part of a
    // longer one. 12:30 is where half hour 24 ends and 25 begins, so it appears whichever of the
    // two the sheet shows.
    return spoken.contains(title) && spoken.contains(channel2) &&
           std::any_of(spoken.begin(), spoken.end(), [](const QString &s) { return s.contains(u"12:30"); });
  })) << test::joined(spoken);
  EXPECT_TRUE(waitFor("no fault a reader meets in the sheet", [&] {
    problems = test::accessibilityProblems(view);
    return problems.isEmpty();
  })) << test::joined(problems);
  QTest::keyClick(&view, Qt::Key_Escape);
  // The scope belongs to the world above, which is destroyed on return, so the root is cleared
  // first.
  ProviderScope::setRoot(nullptr);
}

// The dialog that ties a channel to a guide channel: a named dialog whose
// search field, choices and button a reader hears, also after a search that
// leaves no guide channel.
TEST(GuideMatchA11y, TheDialogNamesItsFieldChoicesAndButton) {
  ASSERT_TRUE(waitFor("the accessibility bridge (run under tests/support/atspi-session)",
                      [] { return QAccessible::isActive(); }));
  // The present time will do here, with no fixed zone, because this test compares no programme
  // times.
  test::GuideWorld world(QDateTime::currentDateTime());
  world.storeHalfHours({"one", "two"}, QDate::currentDate(), 48);
  world.channels = {test::guideChannel("a", "one"), test::guideChannel("b", "two")};
  world.extra = {
      deviceIsTvProvider.overrideWithValue(false),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
  };
  ProviderScope &scope = world.scope();
  ProviderScope::setRoot(&scope);
  const QString language = QString::fromLatin1(test::languageUnderTest());
  (void)scope.notifier(localeProvider).set(language);
  scope.flush();
  const AppLocalizations &texts =
      AppLocalizations::forLanguage(language == u"he" ? Language::he : Language::en);

  QQuickView view;
  test::showApp(view, {1280, 720});
  ASSERT_TRUE(waitFor("the window", [&] { return view.isExposed(); }));
  QMetaObject::invokeMethod(test::shellController(view), "goTo", Q_ARG(int, 2));
  QQuickItem *screen = nullptr;
  ASSERT_TRUE(waitFor("the guide", [&] {
    screen = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideScreen"));
    return screen != nullptr && screen->isVisible();
  }));
  // The dialog is opened by a QML expression evaluated in the guide screen's own context, where
  // "this" is the screen. The key 'a' is that of the first channel stored above.
  QQmlExpression open(
      qmlContext(screen), screen,
      QStringLiteral("SharedPages.open(SharedPages.GuideMatch, this, { channel: { key: 'a', name: 'a' } })"));
  (void)open.evaluate();
  // An exception in QML does not reach C++ as one. It has to be asked for, or a failed call would
  // show up only as a timeout in the next wait.
  ASSERT_FALSE(open.hasError()) << open.error().toString().toStdString();
  QObject *dialog = nullptr;
  ASSERT_TRUE(waitFor("the dialog", [&] {
    dialog = view.rootObject()->findChild<QObject *>(QStringLiteral("guideMatchDialog"));
    // The dialog object can be found before it has finished opening, so its opened property is
    // awaited too.
    return dialog != nullptr && dialog->property("opened").toBool();
  }));
  EXPECT_NE(test::shownAccessible(view, QAccessible::Dialog, texts.text(QStringLiteral("guideMatchTitle"))),
            nullptr);
  QQuickItem *search = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideMatchSearch"));
  ASSERT_NE(search, nullptr);
  // The focus is awaited and not forced: the dialog itself has to put it into the field. The
  // letters typed later also depend on it.
  ASSERT_TRUE(waitFor("the focus in the search field", [&] { return search->hasActiveFocus(); }));
  QAccessibleInterface *field = QAccessible::queryAccessibleInterface(search);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->role(), QAccessible::EditableText);
  EXPECT_EQ(field->text(QAccessible::Name), texts.text(QStringLiteral("guideMatchSearch")));

  // The fixed choices are radio buttons.
  const auto choice = [&](const QString &name) -> QAccessibleInterface * {
    // Null when no radio button of that name is shown, so the polls below can use the result as a
    // condition.
    return test::shownAccessible(view, QAccessible::RadioButton, name);
  };
  QStringList problems;
  EXPECT_TRUE(waitFor("the choices", [&] {
    return choice(texts.text(QStringLiteral("guideMatchAuto"))) &&
           choice(texts.text(QStringLiteral("guideMatchNone")));
  }));
  EXPECT_NE(test::shownAccessible(view, QAccessible::Button, texts.text(QStringLiteral("guideMatchCancel"))),
            nullptr);
  EXPECT_TRUE(waitFor("no fault a reader meets", [&] {
    problems = test::accessibilityProblems(view);
    return problems.isEmpty();
  })) << test::joined(problems);

  // A search that leaves no guide channel.
  for (int i = 0; i < 3; ++i) QTest::keyClick(&view, Qt::Key_Z);
  // The field now holds three letters z, which occur in neither "one" nor "two". The audit is
  // repeated because the emptied list has to pass it as well.
  EXPECT_TRUE(waitFor("no fault a reader meets after the search", [&] {
    problems = test::accessibilityProblems(view);
    return problems.isEmpty();
  })) << test::joined(problems);
  QTest::keyClick(&view, Qt::Key_Escape);
  ASSERT_TRUE(waitFor("the dialog closed", [&] {
    // The wait is for the object to be gone, not merely hidden, before the root scope is taken
    // away.
    return view.rootObject()->findChild<QObject *>(QStringLiteral("guideMatchDialog")) == nullptr;
  }));
  ProviderScope::setRoot(nullptr);
}

}  // namespace
}  // namespace solvane

// The destinations of the root application, the source dialog and the PIN
// dialogs over a seeded profile, as a screen reader meets them, in English
// and Hebrew.

#include "home_world.h"
#include "l10n/app_localizations.h"
#include "support/accessibility_audit.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::waitFor;

// Each test gets a fresh world and window. The parameter is a language code used twice, by the
// world that draws the screens and by text() for the expected strings, so both sides of a
// comparison speak the same language.
class DestinationsA11y : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    // This comes first because the tests read roles, names and states through the accessibility
    // interfaces. A fatal failure in SetUp keeps the test body from running, while TearDown still
    // runs.
    ASSERT_TRUE(waitFor("the accessibility bridge (run under tests/support/atspi-session)",
                        [] { return QAccessible::isActive(); }));
    world_ = std::make_unique<test::HomeWorld>(test::HomeWorldOptions{}, QString::fromLatin1(GetParam()));
    view_ = std::make_unique<QQuickView>();
    test::showApp(*view_, {1280, 800});
    ASSERT_TRUE(waitFor("the window", [this] { return view_->isExposed(); }));
  }
  void TearDown() override {
    // The window goes first, while the world it was drawn over still exists.
    view_.reset();
    world_.reset();
  }

  QObject *controller() { return test::shellController(*view_); }
  QQuickItem *shown(const char *name) {
    return test::findShown(view_->contentItem(), QString::fromLatin1(name));
  }
  // Waits until the window holds no fault a reader would meet; the faults
  // still there when the time runs out.
  QStringList settledProblems() {
    QStringList problems;
    (void)test::waitUntil([&] {
      // The list is replaced at each poll, so a fault that was there only during loading or an
      // animation is not in the result. An empty list means settled, which is why the result of
      // the wait itself can be dropped.
      problems = test::accessibilityProblems(*view_);
      return problems.isEmpty();
    });
    return problems;
  }
  void key(Qt::Key k) { QTest::keyClick(view_.get(), k); }
  QString text(const char *key) {
    // Only "he" selects Hebrew; every other parameter is looked up in English.
    const Language language = QLatin1String(GetParam()) == u"he" ? Language::he : Language::en;
    return AppLocalizations::forLanguage(language).text(QLatin1String(key));
  }

  std::unique_ptr<test::HomeWorld> world_;
  std::unique_ptr<QQuickView> view_;
};

TEST_P(DestinationsA11y, EveryShownControlIsNamedAndStatedRight) {
  for (int index = 0; index < 5; ++index) {
    QMetaObject::invokeMethod(controller(), "goTo", Q_ARG(int, index));
    // A destination that never opens ends the test, because the audit would look at the wrong
    // page. Faults found below are only expectations, so the remaining destinations are still
    // visited.
    ASSERT_TRUE(
        waitFor("the destination", [&] { return controller()->property("currentIndex").toInt() == index; }));
    // The focus where the keys put it: the next stop of the Tab chain.
    key(Qt::Key_Tab);
    const QStringList problems = settledProblems();
    EXPECT_TRUE(problems.isEmpty()) << "destination " << index << ":\n" << test::joined(problems);
  }
}

TEST_P(DestinationsA11y, TheSourceFormNamesItsFieldsAndSpeaksItsErrors) {
  QMetaObject::invokeMethod(controller(), "goTo", Q_ARG(int, 3));
  QQuickItem *add = nullptr;
  // The predicate also stores what it finds, so after the wait the pointer is the item seen by the
  // last, successful poll.
  ASSERT_TRUE(waitFor("Add source", [&] { return (add = shown("addSourceButton")) != nullptr; }));
  // Keys go to the window's active focus item, and the button takes them in the inner item that
  // its focusItem property names. Without this step Return would reach whatever had the focus
  // before.
  add->property("focusItem").value<QQuickItem *>()->forceActiveFocus();
  key(Qt::Key_Return);
  QQuickItem *fromLink = nullptr;
  ASSERT_TRUE(waitFor("the add sheet", [&] { return (fromLink = shown("addChoice0")) != nullptr; }));
  QAccessibleInterface *sheet = test::shownAccessible(*view_, QAccessible::Dialog, text("sourcesAdd"));
  EXPECT_NE(sheet, nullptr) << "the add sheet has no name";
  fromLink->property("focusItem").value<QQuickItem *>()->forceActiveFocus();
  key(Qt::Key_Return);
  QQuickItem *link = nullptr;
  // Being shown is not enough: the form has to put the focus into the field by itself, since
  // nothing here forces it.
  ASSERT_TRUE(waitFor("the link field",
                      [&] { return (link = shown("linkField")) != nullptr && link->hasActiveFocus(); }));
  // This interface is used again after the failed save, to read the description, so the field has
  // to outlive that save.
  QAccessibleInterface *linkField = QAccessible::queryAccessibleInterface(link);
  ASSERT_NE(linkField, nullptr);
  EXPECT_EQ(linkField->role(), QAccessible::EditableText);
  EXPECT_EQ(linkField->text(QAccessible::Name), text("sourceFieldLink"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(shown("nameField"))->text(QAccessible::Name),
            text("sourceFieldName"));
  // The message is built only on failure. The second call then polls anew and prints the faults
  // left at that time.
  EXPECT_TRUE(settledProblems().isEmpty()) << test::joined(settledProblems());

  // Save with nothing typed: the link's error is an alert, the field's
  // description, and the field has the focus again.
  QQuickItem *save = shown("saveButton");
  ASSERT_NE(save, nullptr);
  // The focus leaves the link field here, so finding it on the field again further down shows that
  // the failed save moved it back.
  save->forceActiveFocus();
  key(Qt::Key_Space);
  QQuickItem *error = nullptr;
  ASSERT_TRUE(waitFor("the link's error", [&] { return (error = shown("linkError")) != nullptr; }));
  QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(error);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
  EXPECT_FALSE(alert->text(QAccessible::Name).isEmpty());
  // The same sentence must reach a reader both ways: as the alert when it appears, and as the
  // field's description when the field is visited later.
  EXPECT_EQ(linkField->text(QAccessible::Description), alert->text(QAccessible::Name));
  EXPECT_TRUE(waitFor("the focus back on the field", [&] { return link->hasActiveFocus(); }));
  // The button row is a group of buttons, not a list of page tabs.
  for (QQuickItem *p = save->parentItem(); p != nullptr; p = p->parentItem()) {
    // The walk covers every ancestor of the button up to the root. Items without an accessible
    // interface are passed over, and the class name in the message tells which ancestor has the
    // wrong role.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p)) {
      EXPECT_NE(iface->role(), QAccessible::PageTabList) << p->metaObject()->className();
    }
  }
  key(Qt::Key_Escape);
}

TEST_P(DestinationsA11y, ThePinFormsNameTheirFieldsAndSpeakTheirErrors) {
  // The dialog is asked for from QML, as it needs a host item. The inline component supplies one
  // with a function that C++ can invoke by name, and the empty handler discards the PIN.
  QQmlComponent component(view_->engine());
  component.setData(
      "import QtQuick\nimport Solvane\nItem { id: host; objectName: \"pinHost\"; anchors.fill: parent;"
      " function askNew() { ParentalLock.askNewPin(host).then(pin => {}) } }",
      QUrl(QStringLiteral("inline.qml")));
  auto *host = qobject_cast<QQuickItem *>(component.create(qmlContext(view_->rootObject())));
  ASSERT_NE(host, nullptr) << component.errorString().toStdString();
  // The visual parent places the host in the scene and gives anchors.fill something to fill.
  host->setParentItem(view_->rootObject());
  QMetaObject::invokeMethod(host, "askNew");
  QQuickItem *first = nullptr;
  ASSERT_TRUE(waitFor("the new PIN dialog", [&] { return (first = shown("firstPin")) != nullptr; }));
  QQuickItem *second = shown("secondPin");
  // The input has the same object name in both PIN fields, so the search has to start from one
  // field and not from the window.
  const auto inputOf = [](QQuickItem *field) {
    return field->findChild<QQuickItem *>(QStringLiteral("pinInput"));
  };
  QAccessibleInterface *firstInput = QAccessible::queryAccessibleInterface(inputOf(first));
  ASSERT_NE(firstInput, nullptr);
  EXPECT_EQ(firstInput->text(QAccessible::Name), text("parentalNewPin"));
  EXPECT_TRUE(firstInput->state().passwordEdit);
  // The digits go to the item with the focus. Nothing here focuses the first field, so the dialog
  // has to have done so when it opened.
  for (char c : {'1', '2', '3', '4'}) QTest::keyClick(view_.get(), c);
  inputOf(second)->forceActiveFocus();
  // 9999 against 1234: both have four digits, so they differ in value and not in length.
  for (int i = 0; i < 4; ++i) QTest::keyClick(view_.get(), '9');
  QQuickItem *save = shown("saveButton");
  ASSERT_NE(save, nullptr);
  save->forceActiveFocus();
  key(Qt::Key_Space);
  QQuickItem *error = nullptr;
  ASSERT_TRUE(waitFor("the mismatch", [&] {
    // The search starts at the second field, so an error shown under the first would not satisfy
    // the wait.
    return (error = test::findShown(second, QStringLiteral("pinError"))) != nullptr;
  }));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(error)->role(), QAccessible::AlertMessage);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(error)->text(QAccessible::Name),
            text("parentalPinsDontMatch"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(inputOf(second))->text(QAccessible::Description),
            text("parentalPinsDontMatch"));
  EXPECT_TRUE(waitFor("the focus on the second field", [&] { return inputOf(second)->hasActiveFocus(); }));
  EXPECT_TRUE(settledProblems().isEmpty()) << test::joined(settledProblems());
  key(Qt::Key_Escape);
}

// Values holds a single language, so each test runs once per process and the other language takes
// another run.
INSTANTIATE_TEST_SUITE_P(Language, DestinationsA11y, ::testing::Values(test::languageUnderTest()));

}  // namespace
}  // namespace solvane

// Dialogs.open in a real window: the dialog gets its properties (a function
// too) and its opener, the answer reaches the caller once the focus is back,
// and a dialog made from a component is gone afterwards.

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/quick_host.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The page under test. "question" is a Component, so opening it makes a new dialog, while
// "declared" lives as long as the host. ask() passes only asked and onYes; reply and opener are
// filled in by Dialogs.open. answered() notes whether the focus is back at the moment the answer
// arrives, since a look from the test afterwards could not prove that order.
constexpr char kHost[] = R"(import QtQuick
import QtQuick.Controls
import Solvane
Item {
    id: host
    width: 800; height: 600
    property var answer: "none"
    property bool focusBackOnAnswer: false
    property int yesCalls: 0
    property alias declared: declared
    Rectangle { id: opener; objectName: "opener"; width: 40; height: 40; focus: true }
    Rectangle { id: other; objectName: "other"; x: 50; width: 40; height: 40; activeFocusOnTab: true }
    Component {
        id: question
        AppDialog {
            objectName: "question"
            property DialogReply reply
            property Item opener
            property string asked
            property var onYes
            Button {
                objectName: "yes"
                focus: true
                text: "Yes"
                onClicked: { onYes(); reply.finish("yes to " + asked); close() }
            }
        }
    }
    BottomSheet { id: declared; objectName: "declared"; Button { focus: true; text: "Nothing" } }
    function answered(a) { answer = a; focusBackOnAnswer = opener.activeFocus || other.activeFocus }
    function ask() { Dialogs.open(question, { asked: "tea", onYes: () => yesCalls += 1 }).then(answered) }
    function showDeclared() { Dialogs.open(declared, {}, other).then(answered) }
}
)";

class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest()
      : scope({prefsProvider.overrideWithValue(PreferenceStore::load(home.file("preferences.json"))),
               deviceIsTvProvider.overrideWithValue(false)}) {
    // Installed before the host is created, because the QML reads its settings from the root
    // scope.
    ProviderScope::setRoot(&scope);
    (void)scope.notifier(localeProvider).set(QStringLiteral("en"));
    QString error;
    host = test::showHost(view, kHost, QUrl("dialogs_host.qml"), error);
    // ASSERT macros cannot be used in a constructor, so each test checks host again before it goes
    // on.
    EXPECT_TRUE(host) << error.toStdString();
  }
  // Runs before the members are destroyed, so the global pointer never refers to a scope that is
  // gone.
  ~DialogsTest() override { ProviderScope::setRoot(nullptr); }

  bool focused(const char *name) {
    return view.activeFocusItem() && view.activeFocusItem()->objectName() == QLatin1String(name);
  }
  bool focusIn(QObject *popup) {
    // A popup is not an item itself; its contentItem is what sits in the scene, and the focus must
    // be on something below that.
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    return content && view.activeFocusItem() && content->isAncestorOf(view.activeFocusItem());
  }

  // Order matters here: the scope loads its preferences from home, and the view, declared later,
  // is destroyed before both.
  test::TempDir home;
  ProviderScope scope;
  QQuickView view;
  QQuickItem *host = nullptr;
};

TEST_F(DialogsTest, AComponentOpensAnswersGivesTheFocusBackAndGoes) {
  ASSERT_TRUE(host);
  ASSERT_TRUE(test::waitFor("the opener's focus", [&] { return focused("opener"); }));
  QMetaObject::invokeMethod(host, "ask");
  // Turns null when the dialog is deleted, which is how the end of the test sees it go.
  QPointer<QObject> dialog;
  ASSERT_TRUE(test::waitFor("the open dialog", [&] {
    dialog = host->findChild<QObject *>(QStringLiteral("question"));
    // "opened" turns true only after the enter transition has ended, so the key press below does
    // not fall into the animation.
    return dialog && dialog->property("opened").toBool() && focusIn(dialog);
  }));
  EXPECT_EQ(dialog->property("asked").toString(), "tea");
  EXPECT_EQ(dialog->property("opener").value<QQuickItem *>(),
            view.rootObject()->findChild<QQuickItem *>("opener"));
  // Still the starting value: opening alone must not call answered().
  EXPECT_EQ(host->property("answer").toString(), "none");

  // Space clicks the focused Yes button, which runs onYes, gives the reply and then closes the
  // dialog.
  QTest::keyClick(&view, Qt::Key_Space);
  ASSERT_TRUE(test::waitFor("the answer", [&] { return host->property("answer").toString() != "none"; }));
  EXPECT_EQ(host->property("answer").toString(), "yes to tea");
  EXPECT_EQ(host->property("yesCalls").toInt(), 1);
  EXPECT_TRUE(host->property("focusBackOnAnswer").toBool());
  EXPECT_TRUE(focused("opener"));
  // Waited for on its own, since the dialog may be deleted some time after the answer has arrived.
  EXPECT_TRUE(test::waitFor("the dialog's end", [&] { return dialog.isNull(); }));
}

TEST_F(DialogsTest, ADeclaredPopupClosedWithoutAnAnswerStaysAndFocusesTheOpenerGiven) {
  ASSERT_TRUE(host);
  ASSERT_TRUE(test::waitFor("the first focus", [&] { return focused("opener"); }));
  QObject *declared = host->property("declared").value<QObject *>();
  QMetaObject::invokeMethod(host, "showDeclared");
  ASSERT_TRUE(test::waitFor("the open sheet",
                            [&] { return declared->property("opened").toBool() && focusIn(declared); }));

  QTest::keyClick(&view, Qt::Key_Escape);
  // Closing without an answer passes undefined, which reads as an invalid QVariant; the starting
  // "none" is a valid one, so the two cannot be confused.
  ASSERT_TRUE(test::waitFor("the answer", [&] { return !host->property("answer").isValid(); }));
  EXPECT_TRUE(host->property("focusBackOnAnswer").toBool());
  // The focus goes to the item given as third argument, although "opener" had it before the sheet
  // opened.
  EXPECT_TRUE(focused("other"));
  // Gives pending events a turn, so that a late removal of the sheet would show in the next check.
  QCoreApplication::processEvents();
  EXPECT_EQ(host->property("declared").value<QObject *>(), declared);
  EXPECT_FALSE(declared->property("visible").toBool());
}

}  // namespace
}  // namespace solvane

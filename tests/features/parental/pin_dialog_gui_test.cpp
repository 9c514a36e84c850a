// The PIN dialogs in a real window: typing, Enter, the error lines and the
// answers that reach the caller through then().
#include "domain/parental/parental.h"

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/quick_host.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Opens the PIN dialogs from a small QML host and works them with key presses and, for saving a
// new PIN, a direct call. The host's functions put the promise's result into `answer`, which
// starts as the string "none", so a test can tell an open question from a refusal. The tests find
// the dialog through the focused input, and set or read the stored PIN through the scope that is
// installed as the root.
const char *kHost = R"(
import QtQuick
import Solvane

Item {
    id: host
    width: 480; height: 640
    property var answer: "none"
    function ask() { ParentalLock.askPin(host).then(ok => host.answer = ok) }
    function askNew() { ParentalLock.askNewPin(host).then(pin => host.answer = pin) }
}
)";

class PinDialogGui : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(PreferenceStore::load(dir_.file("preferences.json"))),
        deviceIsTvProvider.overrideWithValue(false)});
    // The root scope is installed before the host is loaded, so the QML code finds the overridden
    // providers from the start.
    ProviderScope::setRoot(scope_.get());
    QString error;
    host_ = test::showHost(view_, kHost, QUrl(QStringLiteral("qrc:/pin_host.qml")), error);
    ASSERT_TRUE(host_) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }
  void TearDown() override {
    view_.close();
    // The members are destroyed after TearDown, so the global pointer is cleared while the scope
    // still exists and never points at a dead one.
    ProviderScope::setRoot(nullptr);
  }

  // The focused PIN input and the dialog it belongs to.
  QObject *input() {
    // Works from the focus, so null means that no PIN input has it yet. The tests use this as the
    // sign that a dialog is open and ready for keys.
    QObject *focus = QGuiApplication::focusObject();
    return focus && focus->objectName() == QLatin1String("pinInput") ? focus : nullptr;
  }
  QObject *dialogOf(QObject *item) {
    // Climbs the QObject parents, starting with the item itself, and gives null if neither dialog
    // is among them.
    for (QObject *o = item; o; o = o->parent()) {
      if (o->objectName() == QLatin1String("pinDialog") || o->objectName() == QLatin1String("newPinDialog"))
        return o;
    }
    return nullptr;
  }
  QVariant answer() { return host_->property("answer"); }
  void type(const QString &text) {
    for (const QChar c : text) QTest::keyClick(&view_, c.toLatin1());
  }
  void enter() { QTest::keyClick(&view_, Qt::Key_Return); }

  test::TempDir dir_;
  std::unique_ptr<ProviderScope> scope_;
  QQuickView view_;
  QQuickItem *host_ = nullptr;
};

TEST_F(PinDialogGui, WrongAttemptsShowTheErrorUntilTheRightPinOpens) {
  test::await(scope_->notifier(parentalProvider).setPin(QStringLiteral("1234")));
  QMetaObject::invokeMethod(host_, "ask");
  ASSERT_TRUE(test::waitUntil([&] { return input() != nullptr; }));
  type(QStringLiteral("1a2b3"));
  // The letters of "1a2b3" are dropped, which leaves three digits, so the Enter that follows
  // submits a PIN that cannot match "1234".
  EXPECT_EQ(input()->property("text").toString(), QStringLiteral("123"));  // digits only
  enter();
  EXPECT_EQ(input()->property("text").toString(), QString());
  QObject *dialog = dialogOf(input());
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->property("wrong").toBool());
  EXPECT_EQ(answer().toString(), QStringLiteral("none"));  // still asking
  type(QStringLiteral("123456"));
  // The fifth and sixth digits are refused, and what remains is exactly the right PIN.
  EXPECT_EQ(input()->property("text").toString(), QStringLiteral("1234"));  // at most four
  enter();
  // The variant's type is the signal: "none" is a string and the dialog's answer a bool, so a
  // refusal would end the wait as well and fail below.
  ASSERT_TRUE(test::waitUntil([&] { return answer().typeId() == QMetaType::Bool; }));
  EXPECT_TRUE(answer().toBool());
  EXPECT_TRUE(scope_->read(parentalProvider)->unlocked());
}

TEST_F(PinDialogGui, EscapeRefusesAndNoPinGrantsAtOnce) {
  QMetaObject::invokeMethod(host_, "ask");  // no PIN yet
  ASSERT_TRUE(test::waitUntil([&] { return answer().typeId() == QMetaType::Bool; }));
  EXPECT_TRUE(answer().toBool());

  test::await(scope_->notifier(parentalProvider).setPin(QStringLiteral("1234")));
  // The earlier answer is still true, a bool, and would satisfy the next wait before the dialog
  // had been answered.
  host_->setProperty("answer", QStringLiteral("none"));
  QMetaObject::invokeMethod(host_, "ask");
  ASSERT_TRUE(test::waitUntil([&] { return input() != nullptr; }));
  QTest::keyClick(&view_, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return answer().typeId() == QMetaType::Bool; }));
  EXPECT_FALSE(answer().toBool());
}

TEST_F(PinDialogGui, NewPinNeedsFourEqualDigits) {
  QMetaObject::invokeMethod(host_, "askNew");
  ASSERT_TRUE(test::waitUntil([&] { return input() != nullptr; }));
  QObject *dialog = dialogOf(input());
  ASSERT_TRUE(dialog);
  type(QStringLiteral("1"));
  QTest::keyClick(&view_, Qt::Key_Tab);
  type(QStringLiteral("1"));
  enter();  // does nothing here
  EXPECT_EQ(answer().toString(), QStringLiteral("none"));
  QMetaObject::invokeMethod(dialog, "save");
  // Both fields hold "1", so they are equal and the error can come from the length alone.
  EXPECT_FALSE(dialog->property("errorText").toString().isEmpty());
  EXPECT_EQ(answer().toString(), QStringLiteral("none"));
  QObject *first = dialog->findChild<QObject *>(QStringLiteral("firstPin"));
  QObject *second = dialog->findChild<QObject *>(QStringLiteral("secondPin"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->property("text").toString(), QStringLiteral("1"));  // both keep their text
  EXPECT_EQ(second->property("text").toString(), QStringLiteral("1"));
  first->setProperty("text", QStringLiteral("4321"));
  second->setProperty("text", QStringLiteral("4321"));
  QMetaObject::invokeMethod(dialog, "save");
  // Once both fields hold "4321", save() answers with the PIN itself. Storing it is left to the
  // caller, which is why hasPin is still false.
  ASSERT_TRUE(test::waitUntil([&] { return answer().toString() != QLatin1String("none"); }));
  EXPECT_EQ(answer().toString(), QStringLiteral("4321"));
  EXPECT_FALSE(scope_->read(parentalProvider)->hasPin);  // the dialog stores nothing
}

}  // namespace
}  // namespace solvane

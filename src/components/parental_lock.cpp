/*
 * Connects the PIN dialogs shown in QML with the stored parental lock. The two asking methods
 * start coroutines and hand QML a task that yields the answer, while setting or removing the PIN
 * starts detached work and gives no result. The watched provider reports changes through
 * `changed`, after which QML reads hasPin() again.
 */
#include "components/parental_lock.h"

#include "components/dialog_reply.h"
#include "core/app_log.h"
#include "core/detach.h"

#include <QQuickItem>

#include <qcoro/qcoroqml.h>

namespace solvane {

QCoro::Task<bool> QmlPinDialogs::enterPin(std::function<bool(const QString &)> submit) {
  // Lives in the coroutine's frame, so the pointer given to the dialog stays valid until the
  // dialog has answered.
  PinCheck check(std::move(submit));
  QVariantMap properties;
  properties.insert(QStringLiteral("check"), QVariant::fromValue(&check));
  const QVariant result =
      co_await showModuleDialog(context_, QStringLiteral("PinDialog"), std::move(properties));
  co_return result.toBool();
}

QCoro::Task<std::optional<QString>> QmlPinDialogs::newPin() {
  const QVariant result = co_await showModuleDialog(context_, QStringLiteral("NewPinDialog"));
  // Tested by type, because toString() would turn a missing answer into an empty string that looks
  // like a PIN.
  if (result.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return result.toString();
}

void registerQmlTasks() {
  static const bool registered = [] {
    QCoro::Qml::registerTypes();  // lets QML call then() on the tasks returned here
    return true;
  }();
  (void)registered;
}

ParentalLock::ParentalLock(ProviderScope *scope, QObject *parent) : ProviderController(scope, parent) {
  registerQmlTasks();
  watch(parentalProvider);
}

// A lock that cannot be read stays shut: it answers as if a PIN were set.
bool ParentalLock::hasPin() const {
  // `this->` is needed: the new variable already hides the method of the same name here.
  ProviderScope *scope = this->scope();
  if (!scope) return true;
  try {
    return scope->read(parentalProvider)->hasPin;
  } catch (...) {
    logSwallowed("reading the parental lock");
    return true;
  }
}

QCoro::QmlTask ParentalLock::askPin(QQuickItem *context) {
  // Scope and item are parameters, not captures: parameters are copied into the coroutine's frame,
  // whereas captures would vanish with the temporary lambda at the first suspension.
  return [](ProviderScope *scope, QPointer<QQuickItem> item) -> QCoro::Task<bool> {
    if (!scope) co_return false;
    // Without the stored PIN no entry can be checked: no dialog, no way on.
    try {
      (void)scope->read(parentalProvider);
    } catch (...) {
      logSwallowed("reading the parental lock");
      co_return false;
    }
    QmlPinDialogs dialogs(item);
    co_return co_await solvane::askPin(dialogs, *scope);
  }(scope(), context);
}

QCoro::QmlTask ParentalLock::askNewPin(QQuickItem *context) {
  return [](QPointer<QQuickItem> item) -> QCoro::Task<QVariant> {
    QmlPinDialogs dialogs(item);
    const std::optional<QString> pin = co_await solvane::askNewPin(dialogs);
    co_return pin ? QVariant(*pin) : QVariant();
  }(context);
}

void ParentalLock::setPin(const QString &pin) {
  if (scope()) detach(scope()->notifier(parentalProvider).setPin(pin));
}

void ParentalLock::removePin() {
  if (scope()) detach(scope()->notifier(parentalProvider).removePin());
}

}  // namespace solvane

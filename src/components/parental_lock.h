#pragma once

// The parental lock for QML: the PIN dialogs and the lock state of the
// program's provider scope.
//
//   ParentalLock.askPin(item).then(ok => { if (ok) ... })
//   ParentalLock.askNewPin(item).then(pin => { if (pin) ParentalLock.setPin(pin) })

#include "domain/graph/provider_controller.h"
#include "domain/parental/parental.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include <qcoro/qcoroqmltask.h>

class QQuickItem;

namespace solvane {

// The dialogs of the parental lock in the window of a calling item.
class QmlPinDialogs : public PinDialogs {
 public:
  explicit QmlPinDialogs(QQuickItem *context) : context_(context) {}
  QCoro::Task<bool> enterPin(std::function<bool(const QString &)> submit) override;
  QCoro::Task<std::optional<QString>> newPin() override;

 private:
  QPointer<QQuickItem> context_;
};

// Checks one attempt of the PIN entry dialog.
class PinCheck : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given to the PIN dialog")

 public:
  explicit PinCheck(std::function<bool(const QString &)> submit) : submit_(std::move(submit)) {}
  Q_INVOKABLE bool submit(const QString &pin) { return submit_(pin); }

 private:
  std::function<bool(const QString &)> submit_;
};

// Registers the task type that Q_INVOKABLE coroutines hand to QML (once).
void registerQmlTasks();

class ParentalLock : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit ParentalLock(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  // Also true when the lock cannot be read: it fails closed.
  [[nodiscard]] bool hasPin() const;

  // Yields true when the guarded action may go on.
  Q_INVOKABLE QCoro::QmlTask askPin(QQuickItem *context);
  // Yields the new PIN, or null when cancelled.
  Q_INVOKABLE QCoro::QmlTask askNewPin(QQuickItem *context);
  Q_INVOKABLE void setPin(const QString &pin);
  Q_INVOKABLE void removePin();
  // The PIN field's filter and the new-PIN check.
  Q_INVOKABLE QString pinText(const QString &text) const { return pinFieldText(text); }
  Q_INVOKABLE bool acceptsNewPin(const QString &first, const QString &second) const {
    return newPinAccepted(first, second);
  }

 signals:
  void changed();

 protected:
  void update() override { emit changed(); }
};

}  // namespace solvane

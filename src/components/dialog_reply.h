#pragma once

// Shows a QML dialog of the module from C++ and waits for its answer. The
// dialog gets a `reply` object and calls reply.finish(value) once when it
// closes (a second call is ignored); it is destroyed afterwards.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class QQuickItem;

namespace solvane {

class DialogReply : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given to dialogs shown from C++")

 public:
  using QObject::QObject;
  Q_INVOKABLE void finish(const QVariant &value);
  [[nodiscard]] bool finished() const { return finished_; }
  [[nodiscard]] const QVariant &value() const { return value_; }

 signals:
  void done();

 private:
  bool finished_ = false;
  QVariant value_;
};

// Opens the dialog type `type` of the Solvane module in the window of
// `context` and yields the value it finished with; an invalid value when
// `context` has no window or the dialog cannot be created.
QCoro::Task<QVariant> showModuleDialog(QPointer<QQuickItem> context, QString type,
                                       QVariantMap properties = {});

}  // namespace solvane

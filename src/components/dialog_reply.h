#pragma once

// The one way to show a dialog or sheet and hear its answer.
//
// From QML:
//   Dialogs.open(programSheet, { row: row }).then(channels => { if (channels) ... })
//   Dialogs.open(confirmDelete, { sourceId: id }, card)   // focus back to card
// From C++:
//   const QVariant pin = co_await showModuleDialog(item, "NewPinDialog");
//
// A Component is created in the window of the item that declared it (as its
// child, so it goes when that item goes) and destroyed once it has closed; a
// declared popup is opened as it is. Either way the properties are set
// first; a popup that declares `property DialogReply reply` gets one and
// answers with reply.finish(value) (once; a second call is ignored), one
// that declares `property Item opener` is told it. The item that had the
// focus (or the opener given) gets it back when the popup closes, unless
// another popup holds the focus by then or a page was pushed or popped
// meanwhile (that page has the focus). A popup that gave no answer answers
// undefined; one destroyed before it closed (its page went) answers nothing
// at all.

#include <QtQml/qqmlregistration.h>
#include <QJSEngine>
#include <QJSValue>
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
  QML_UNCREATABLE("given to dialogs by Dialogs.open")

 public:
  using QObject::QObject;
  Q_INVOKABLE void finish(const QVariant &value);
  [[nodiscard]] const QVariant &value() const { return value_; }

 private:
  bool finished_ = false;
  QVariant value_;
};

// What Dialogs.open gives back: then(callback) hears the answer.
class DialogAnswer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by Dialogs.open")

 public:
  explicit DialogAnswer(QJSEngine *engine) : engine_(engine) {}
  Q_INVOKABLE void then(const QJSValue &callback) { callback_ = callback; }
  void give(const QVariant &value);

 private:
  QPointer<QJSEngine> engine_;
  QJSValue callback_;
};

class Dialogs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // `dialog` is a Component or a declared popup. `opener` stands in for the
  // item with the focus (an entry of a sheet that closes on the way here).
  // A Component's dialog is made as a child of `owner`, and goes with it;
  // of the item that declared the Component when none is given.
  Q_INVOKABLE solvane::DialogAnswer *open(QObject *dialog, const QVariantMap &properties = {},
                                          QQuickItem *opener = nullptr, QQuickItem *owner = nullptr);
};

// Opens the dialog type `type` of the Solvane module in the window of
// `context` and yields its answer; an invalid value when `context` has no
// window or the dialog cannot be created.
QCoro::Task<QVariant> showModuleDialog(QPointer<QQuickItem> context, QString type,
                                       QVariantMap properties = {});

}  // namespace solvane

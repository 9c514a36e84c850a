#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

namespace solvane {

// Full pages over the navigation shell (player, health screen, ...): any
// screen asks for a page here, the root application's stack shows it.
class PageStack : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit PageStack(QObject *parent = nullptr) : QObject(parent) {}

  // `page` is a Component, a URL or an item, as for StackView.push.
  Q_INVOKABLE void push(const QVariant &page, const QVariantMap &properties = {}) {
    emit pushRequested(page, properties);
  }
  Q_INVOKABLE void pop() { emit popRequested(); }

 signals:
  void pushRequested(const QVariant &page, const QVariantMap &properties);
  void popRequested();
};

}  // namespace solvane

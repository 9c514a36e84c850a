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
  // Counts the pushes and pops asked for: a popup that closes after a page
  // came or went leaves the focus to the page now shown.
  Q_PROPERTY(int changes READ changes NOTIFY changed)

 public:
  explicit PageStack(QObject *parent = nullptr) : QObject(parent) {}

  // `page` is a Component, a URL or an item, as for StackView.push.
  Q_INVOKABLE void push(const QVariant &page, const QVariantMap &properties = {}) {
    ++changes_;
    emit changed();
    emit pushRequested(page, properties);
  }
  Q_INVOKABLE void pop() {
    ++changes_;
    emit changed();
    emit popRequested();
  }

  // Told by the stack once the pages of a push or pop have finished moving.
  Q_INVOKABLE void settle() { emit settled(); }

  [[nodiscard]] int changes() const { return changes_; }

 signals:
  void pushRequested(const QVariant &page, const QVariantMap &properties);
  void popRequested();
  void changed();
  // The page on top is in place and has the focus the stack gave it.
  void settled();

 private:
  int changes_ = 0;
};

}  // namespace solvane

#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>

namespace solvane {

// Reports scrolling inside one item tree to the process-wide `userScrolling`
// flag: true from the moment any flickable below `target` starts moving (drag,
// flick, wheel or programmatic animation) until the last one stops. Qt Quick
// has no bubbling scroll notifications, so the watcher follows the tree: it
// attaches to every flickable below the target and to every item's
// childrenChanged, which also catches delegates and pages created later.
class ScrollWatcher : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(bool scrolling READ scrolling NOTIFY scrollingChanged)

 public:
  explicit ScrollWatcher(QObject *parent = nullptr);
  ~ScrollWatcher() override;

  [[nodiscard]] QQuickItem *target() const { return _target; }
  void setTarget(QQuickItem *target);
  [[nodiscard]] bool scrolling() const { return !_moving.isEmpty(); }

 signals:
  void targetChanged();
  void scrollingChanged();

 private slots:
  void onFlickableMoving();

 private:
  void attach(QQuickItem *item);
  void onMovingChanged(QQuickItem *flickable);
  void forget(QObject *object);
  void publish(bool wasScrolling);

  QPointer<QQuickItem> _target;
  QSet<QObject *> _attached;
  QSet<QObject *> _moving;
};

}  // namespace solvane

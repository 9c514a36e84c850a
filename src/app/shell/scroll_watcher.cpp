/*
 * Connects to a whole item tree and keeps the set of its moving flickables, from which scrolling()
 * is derived. Code that changes the set reads scrolling() first and hands the old answer to
 * publish, which reports only a real flip.
 */
#include "app/shell/scroll_watcher.h"

#include "domain/graph/user_scrolling.h"

namespace solvane {

ScrollWatcher::ScrollWatcher(QObject *parent) : QObject(parent) {}

ScrollWatcher::~ScrollWatcher() {
  // Otherwise a watcher destroyed in mid-scroll would leave the process-wide flag set.
  if (!_moving.isEmpty()) setUserScrolling(false);
}

void ScrollWatcher::setTarget(QQuickItem *target) {
  if (_target == target) return;
  const bool wasScrolling = scrolling();
  for (QObject *object : std::as_const(_attached)) disconnect(object, nullptr, this, nullptr);
  _attached.clear();
  _moving.clear();
  _target = target;
  if (target != nullptr) attach(target);
  emit targetChanged();
  publish(wasScrolling);
}

void ScrollWatcher::attach(QQuickItem *item) {
  // childrenChanged offers every child again, so this keeps an item from being connected twice.
  if (_attached.contains(item)) return;
  _attached.insert(item);
  connect(item, &QObject::destroyed, this, &ScrollWatcher::forget);
  connect(item, &QQuickItem::childrenChanged, this, [this, item] {
    const auto children = item->childItems();
    for (QQuickItem *child : children) attach(child);
  });
  if (item->inherits("QQuickFlickable")) {
    // QQuickFlickable is private API; its notify signal is reached by name.
    connect(item, SIGNAL(movingChanged()), this, SLOT(onFlickableMoving()));
    // A flickable already in motion gives no signal until it stops, so its state is read once
    // here.
    if (item->property("moving").toBool()) onMovingChanged(item);
  }
  const auto children = item->childItems();
  for (QQuickItem *child : children) attach(child);
}

void ScrollWatcher::onFlickableMoving() {
  if (auto *item = qobject_cast<QQuickItem *>(sender())) onMovingChanged(item);
}

void ScrollWatcher::onMovingChanged(QQuickItem *flickable) {
  const bool wasScrolling = scrolling();
  if (flickable->property("moving").toBool()) {
    _moving.insert(flickable);
  } else {
    _moving.remove(flickable);
  }
  publish(wasScrolling);
}

// Runs from the QObject destructor, when the item part is already gone; the pointer serves only as
// a key.
void ScrollWatcher::forget(QObject *object) {
  const bool wasScrolling = scrolling();
  _attached.remove(object);
  _moving.remove(object);
  publish(wasScrolling);
}

void ScrollWatcher::publish(bool wasScrolling) {
  // A second flickable starting while one moves takes the set from 1 to 2, which changes nothing
  // here.
  if (wasScrolling == scrolling()) return;
  setUserScrolling(scrolling());
  emit scrollingChanged();
}

}  // namespace solvane

#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

class QQmlEngine;
class QJSEngine;

#include <vector>

namespace solvane {

// Arrow-key focus movement between registered focusable items (the focus
// frames of tiles and navigation items). Qt Quick has only tab chains, so the
// next item is chosen by geometry: among the visible, enabled registered items
// of the same window and the same layer (the page, or one popup: a sheet or
// dialog keeps the arrows inside), the nearest one lying in the arrow's
// direction, compared in scene coordinates. User-interface thread only.
class SpatialNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum Direction { Left, Right, Up, Down };
  Q_ENUM(Direction)

  // Not default-constructible, so QML uses create() and shares the instance.
  explicit SpatialNavigation(QObject *parent);

  // The process-wide instance; QML gets the same object.
  static SpatialNavigation *instance();
  static SpatialNavigation *create(QQmlEngine *, QJSEngine *);

  Q_INVOKABLE void add(QQuickItem *item);
  Q_INVOKABLE void remove(QQuickItem *item);

  // The item an arrow press on `from` would move to, or null. An item with a
  // true `spatialScope` property (a page, the rail, a card with buttons) is a
  // scope: inside it, its own stops come first, and with `spatialKeep`
  // (Qt.Vertical, Qt.Horizontal) the arrows of that axis never leave it;
  // from outside, the arrows enter it at entryOf(scope). A stop hidden by a
  // clipping view (a row scrolled sideways) counts only from inside that view.
  // Equal candidates go by reading order.
  Q_INVOKABLE QQuickItem *next(QQuickItem *from, Direction direction) const;

  // Where the arrows enter `scope`: its `spatialEntryItem()` or
  // `spatialEntry` item when that is a
  // stop, else its first stop in reading order (top first, then the start
  // side); null when it has none.
  Q_INVOKABLE QQuickItem *entryOf(QQuickItem *scope) const;

  // Moves the active focus to next(from, direction) and scrolls it into view
  // inside its enclosing flickables. False when there is no such item, so the
  // key press can be passed on.
  Q_INVOKABLE bool move(QQuickItem *from, Direction direction);

  // The Qt key code of an arrow key, as a direction; -1 for other keys.
  Q_INVOKABLE static int directionOfKey(int key);

  // Enter, Return or a remote's Select: the keys that press what has the
  // focus besides Space (a Quick Controls button answers Space only).
  Q_INVOKABLE static bool isActivationKey(int key);

  // Scrolls each flickable that encloses `item` just far enough to show it
  // with the grown frame of a focused tile, within the flickable's margins.
  Q_INVOKABLE static void ensureVisible(QQuickItem *item);

  // Puts the delegates beside `delegate` (its siblings with an `index`
  // property) into index order among the children, which is the Tab order:
  // a view that moves rows moves its delegates, not their order.
  Q_INVOKABLE static void keepIndexOrder(QQuickItem *delegate);

  // The popup item (a child of the window's overlay) that holds `item`, or
  // null for the page.
  static const QQuickItem *layerOf(const QQuickItem *item);

 private:
  static bool isCandidate(const QQuickItem *item, const QQuickWindow *window, const QQuickItem *layer);

  std::vector<QPointer<QQuickItem>> _items;
};

// Score of moving from `from` to `to` in `direction`, both in one coordinate
// system; negative when `to` does not lie in that direction. Lower is nearer.
double spatialScore(const QRectF &from, const QRectF &to, SpatialNavigation::Direction direction);

}  // namespace solvane

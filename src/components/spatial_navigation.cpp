#include "components/spatial_navigation.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace solvane {
namespace {

// Tolerance for touching or slightly overlapping neighbours (focused tiles
// grow and frames overhang by a few pixels).
constexpr double kSlack = 4.0;
// How much a sideways offset counts against a candidate, relative to distance
// along the arrow: keeps movement in a row or column.
constexpr double kSidewaysWeight = 2.0;
// Added for a candidate beside the arrow's row or column rather than in it,
// so a tile further down the same column beats a near one off to the side
// (the side rail next to a page whose rows are far apart).
constexpr double kOffLinePenalty = 240.0;
// Room kept around an item scrolled into view: a focused tile grows by 7 %.
constexpr double kFrameRoom = 8.0;

double gapBetween(double aStart, double aEnd, double bStart, double bEnd) {
  if (bEnd < aStart) return aStart - bEnd;
  if (bStart > aEnd) return bStart - aEnd;
  return 0.0;
}

}  // namespace

double spatialScore(const QRectF &from, const QRectF &to, SpatialNavigation::Direction direction) {
  double along = 0;
  double sideways = 0;
  double centreSideways = 0;
  switch (direction) {
    case SpatialNavigation::Left:
      if (to.right() > from.left() + kSlack || to.center().x() >= from.center().x()) return -1;
      along = std::max(0.0, from.left() - to.right());
      sideways = gapBetween(from.top(), from.bottom(), to.top(), to.bottom());
      centreSideways = std::abs(to.center().y() - from.center().y());
      break;
    case SpatialNavigation::Right:
      if (to.left() < from.right() - kSlack || to.center().x() <= from.center().x()) return -1;
      along = std::max(0.0, to.left() - from.right());
      sideways = gapBetween(from.top(), from.bottom(), to.top(), to.bottom());
      centreSideways = std::abs(to.center().y() - from.center().y());
      break;
    case SpatialNavigation::Up:
      if (to.bottom() > from.top() + kSlack || to.center().y() >= from.center().y()) return -1;
      along = std::max(0.0, from.top() - to.bottom());
      sideways = gapBetween(from.left(), from.right(), to.left(), to.right());
      centreSideways = std::abs(to.center().x() - from.center().x());
      break;
    case SpatialNavigation::Down:
      if (to.top() < from.bottom() - kSlack || to.center().y() <= from.center().y()) return -1;
      along = std::max(0.0, to.top() - from.bottom());
      sideways = gapBetween(from.left(), from.right(), to.left(), to.right());
      centreSideways = std::abs(to.center().x() - from.center().x());
      break;
  }
  // Overlapping candidates in the same row/column are ordered by distance;
  // the centre offset breaks ties between them, except under a wide item
  // (a search field over a row of buttons), where reading order does.
  const bool vertical = direction == SpatialNavigation::Up || direction == SpatialNavigation::Down;
  if (vertical ? from.width() >= 2 * to.width() : from.height() >= 2 * to.height()) centreSideways = 0;
  return along + kSidewaysWeight * sideways + (sideways > 0 ? kOffLinePenalty : 0.0) + 0.01 * centreSideways;
}

SpatialNavigation::SpatialNavigation(QObject *parent) : QObject(parent) {}

SpatialNavigation *SpatialNavigation::instance() {
  static auto *navigation = new SpatialNavigation(nullptr);
  return navigation;
}

SpatialNavigation *SpatialNavigation::create(QQmlEngine *, QJSEngine *) {
  auto *navigation = instance();
  QQmlEngine::setObjectOwnership(navigation, QQmlEngine::CppOwnership);
  return navigation;
}

void SpatialNavigation::add(QQuickItem *item) {
  if (item == nullptr) return;
  std::erase_if(_items, [](const QPointer<QQuickItem> &p) { return p.isNull(); });
  if (std::find(_items.begin(), _items.end(), item) == _items.end()) _items.emplace_back(item);
}

void SpatialNavigation::remove(QQuickItem *item) {
  std::erase_if(_items, [item](const QPointer<QQuickItem> &p) { return p.isNull() || p == item; });
}

const QQuickItem *SpatialNavigation::layerOf(const QQuickItem *item) {
  for (const QQuickItem *p = item; p != nullptr; p = p->parentItem()) {
    if (p->parentItem() != nullptr && p->parentItem()->inherits("QQuickOverlay")) return p;
  }
  return nullptr;
}

namespace {

// In a page stack only the page on top takes the arrows: the one under it
// can still be drawn (and visible) while or after a page slides over it.
bool onTopPage(const QQuickItem *item) {
  for (const QQuickItem *p = item; p != nullptr && p->parentItem() != nullptr; p = p->parentItem()) {
    const QQuickItem *parent = p->parentItem();
    if (!parent->inherits("QQuickStackView")) continue;
    const auto *top = parent->property("currentItem").value<QQuickItem *>();
    if (top != nullptr && top != p) return false;
  }
  return true;
}

}  // namespace

bool SpatialNavigation::isCandidate(const QQuickItem *item, const QQuickWindow *window,
                                    const QQuickItem *layer) {
  // isVisible() is the effective visibility: hidden tabs drop out.
  return item != nullptr && item->window() == window && item->isVisible() && item->isEnabled() &&
         item->width() > 0 && item->height() > 0 && layerOf(item) == layer && onTopPage(item);
}

namespace {

bool isScope(const QQuickItem *item) { return item->property("spatialScope").toBool(); }

// Whether a clipping ancestor of `item` that does not also hold `from` hides
// it: a card scrolled out of another row's view is no stop, one of the row
// the focus is in is (moving to it scrolls the row).
bool hiddenByClip(const QQuickItem *item, const QQuickItem *from, const QRectF &rect) {
  for (const QQuickItem *a = item->parentItem(); a != nullptr; a = a->parentItem()) {
    if (!a->clip() || a->isAncestorOf(from)) continue;
    const QRectF view = a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
    if (!view.intersects(rect)) return true;
  }
  return false;
}

bool before(const QRectF &a, const QRectF &b, bool rightToLeft) {
  if (std::abs(a.top() - b.top()) > 0.5) return a.top() < b.top();
  return rightToLeft ? a.right() > b.right() : a.left() < b.left();
}

}  // namespace

QQuickItem *SpatialNavigation::entryOf(QQuickItem *scope) const {
  if (scope == nullptr || scope->window() == nullptr) return nullptr;
  const QQuickItem *layer = layerOf(scope);
  // A scope whose entry is found when asked (a view's first delegate, made
  // only when in sight) has a `spatialEntryItem()` function.
  QQuickItem *entry = nullptr;
  if (scope->metaObject()->indexOfMethod("spatialEntryItem()") >= 0) {
    QVariant found;
    QMetaObject::invokeMethod(scope, "spatialEntryItem", Q_RETURN_ARG(QVariant, found));
    entry = found.value<QQuickItem *>();
  } else {
    entry = scope->property("spatialEntry").value<QQuickItem *>();
  }
  if (entry != nullptr && isCandidate(entry, scope->window(), layer) && scope->isAncestorOf(entry))
    return entry;
  // Else the first stop in reading order.
  const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  QQuickItem *first = nullptr;
  QRectF firstRect;
  for (const auto &pointer : _items) {
    QQuickItem *item = pointer.data();
    if (!isCandidate(item, scope->window(), layer) || !scope->isAncestorOf(item)) continue;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (hiddenByClip(item, scope, rect)) continue;
    if (first == nullptr || before(rect, firstRect, rightToLeft)) {
      first = item;
      firstRect = rect;
    }
  }
  return first;
}

QQuickItem *SpatialNavigation::next(QQuickItem *from, Direction direction) const {
  if (from == nullptr || from->window() == nullptr) return nullptr;
  const QRectF origin = from->mapRectToScene(QRectF(0, 0, from->width(), from->height()));
  const QQuickItem *layer = layerOf(from);
  const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  const bool vertical = direction == Up || direction == Down;
  // The scopes that hold `from`, innermost first. A scope (a page, the
  // rail, a hero card) keeps the arrows inside itself while it has a stop
  // that way; the arrows enter a scope at its entry.
  std::vector<QQuickItem *> scopes;
  std::unordered_map<QQuickItem *, QQuickItem *> entries;
  for (QQuickItem *a = from->parentItem(); a != nullptr; a = a->parentItem())
    if (isScope(a)) scopes.push_back(a);
  const auto bestIn = [&](QQuickItem *within) {
    QQuickItem *best = nullptr;
    QRectF bestRect;
    double bestScore = std::numeric_limits<double>::max();
    for (const auto &pointer : _items) {
      QQuickItem *item = pointer.data();
      if (item == from || !isCandidate(item, from->window(), layer)) continue;
      if (within != nullptr && !within->isAncestorOf(item)) continue;
      QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      if (hiddenByClip(item, from, rect)) continue;
      // A stop inside a scope the arrow enters stands for the scope, whose
      // entry takes the focus.
      QQuickItem *target = item;
      for (QQuickItem *a = item->parentItem(); a != nullptr && a != within; a = a->parentItem()) {
        if (!isScope(a) || a->isAncestorOf(from)) continue;
        auto known = entries.find(a);
        if (known == entries.end()) known = entries.emplace(a, entryOf(a)).first;
        if (QQuickItem *entry = known->second) {
          target = entry;
          rect = a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
        }
      }
      if (target == from) continue;
      double score = spatialScore(origin, rect, direction);
      // Sideways the arrows stay in the row: a stop above or below it is
      // not "to the right".
      if (score < 0 ||
          (!vertical && gapBetween(origin.top(), origin.bottom(), rect.top(), rect.bottom()) > 0))
        continue;
      // Equal scores go by reading order.
      if (score < bestScore - 0.5 ||
          (std::abs(score - bestScore) <= 0.5 && best != nullptr && before(rect, bestRect, rightToLeft))) {
        bestScore = std::min(score, bestScore);
        best = target;
        bestRect = rect;
      }
    }
    return best;
  };
  for (QQuickItem *scope : scopes) {
    if (QQuickItem *inside = bestIn(scope)) return inside;
    const int keep = scope->property("spatialKeep").toInt();
    if ((keep & (vertical ? Qt::Vertical : Qt::Horizontal)) != 0) return nullptr;
  }
  return bestIn(nullptr);
}

bool SpatialNavigation::move(QQuickItem *from, Direction direction) {
  QQuickItem *target = next(from, direction);
  if (target == nullptr) return false;
  target->forceActiveFocus(Qt::OtherFocusReason);
  ensureVisible(target);
  return true;
}

int SpatialNavigation::directionOfKey(int key) {
  switch (key) {
    case Qt::Key_Left: return Left;
    case Qt::Key_Right: return Right;
    case Qt::Key_Up: return Up;
    case Qt::Key_Down: return Down;
    default: return -1;
  }
}

bool SpatialNavigation::isActivationKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

void SpatialNavigation::ensureVisible(QQuickItem *item) {
  if (item == nullptr) return;
  for (QQuickItem *ancestor = item->parentItem(); ancestor != nullptr; ancestor = ancestor->parentItem()) {
    if (!ancestor->inherits("QQuickFlickable")) continue;
    auto *content = ancestor->property("contentItem").value<QQuickItem *>();
    if (content == nullptr) continue;
    // The content item sits at minus the content position, so a rectangle in
    // its coordinates is the content position that shows it.
    const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()))
                            .adjusted(-kFrameRoom, -kFrameRoom, kFrameRoom, kFrameRoom);
    // The margins widen the range the content may be scrolled over.
    const auto scroll = [&](const char *position, const char *origin, const char *extent,
                            const char *startMargin, const char *endMargin, double start, double end,
                            double viewport) {
      const double current = ancestor->property(position).toDouble();
      // Content that fits has nothing to scroll; a right-to-left row that
      // fits stands at the view's end, outside the range below.
      if (ancestor->property(startMargin).toDouble() + ancestor->property(extent).toDouble() +
              ancestor->property(endMargin).toDouble() <=
          viewport + 0.5)
        return;
      const double low = ancestor->property(origin).toDouble() - ancestor->property(startMargin).toDouble();
      const double high =
          std::max(low, ancestor->property(origin).toDouble() + ancestor->property(extent).toDouble() +
                            ancestor->property(endMargin).toDouble() - viewport);
      double wanted = current;
      if (start < current) {
        wanted = start;
      } else if (end > current + viewport) {
        wanted = end - viewport;
      }
      wanted = std::clamp(wanted, low, high);
      if (wanted != current) ancestor->setProperty(position, wanted);
    };
    scroll("contentX", "originX", "contentWidth", "leftMargin", "rightMargin", rect.left(), rect.right(),
           ancestor->width());
    scroll("contentY", "originY", "contentHeight", "topMargin", "bottomMargin", rect.top(), rect.bottom(),
           ancestor->height());
  }
}

void SpatialNavigation::keepIndexOrder(QQuickItem *delegate) {
  if (delegate == nullptr || delegate->parentItem() == nullptr) return;
  std::vector<std::pair<int, QQuickItem *>> rows;
  for (QQuickItem *child : delegate->parentItem()->childItems()) {
    const QVariant index = child->property("index");
    if (index.isValid()) rows.emplace_back(index.toInt(), child);
  }
  const auto byIndex = [](const auto &a, const auto &b) { return a.first < b.first; };
  if (std::is_sorted(rows.begin(), rows.end(), byIndex)) return;
  std::stable_sort(rows.begin(), rows.end(), byIndex);
  for (std::size_t i = 1; i < rows.size(); ++i) rows[i].second->stackAfter(rows[i - 1].second);
}

}  // namespace solvane

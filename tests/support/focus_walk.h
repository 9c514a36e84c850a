#pragma once

// Keyboard-navigation checks for a screen in a real window:
//
//   FocusSteps table: {screen, focused item, key, item that must be focused next}
//   runFocusSteps(window, table, rightToLeft)  // mirrors Left and Right
//   FocusWalk walk = walkFocus(window, entry, screen);  // every arrow from every stop
//   EXPECT_THAT(unreached(walk, screen), IsEmpty());
//
// Items are named by a path of object names, outermost first, each part
// optionally with "#n" (the n-th visible match in reading order, mirrored in
// right-to-left), e.g. "continueWatchingRow/rowCard#2". A named item with a
// `focusItem` property (a TvFocusable) stands for that item.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include "support/wait.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace solvane::test {

inline QQuickItem *focusTarget(QQuickItem *item) {
  if (item == nullptr) return nullptr;
  auto *inner = item->property("focusItem").value<QQuickItem *>();
  return inner ? inner : item;
}

// Effectively visible, enabled and on screen: inside the window and inside
// every clipping item above it.
inline bool isShown(const QQuickItem *item) {
  if (item == nullptr || !item->isVisible() || !item->isEnabled() || item->window() == nullptr) return false;
  const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  if (rect.isEmpty() || !rect.intersects(QRectF(QPointF(), item->window()->size()))) return false;
  for (const QQuickItem *p = item; p != nullptr; p = p->parentItem()) {
    if (p->opacity() <= 0.01) return false;
    if (p != item && p->clip() && !p->mapRectToScene(QRectF(0, 0, p->width(), p->height())).intersects(rect))
      return false;
  }
  return true;
}

// Reading order: top first, then the start side.
inline bool readsBefore(const QQuickItem *a, const QQuickItem *b) {
  const QPointF pa = a->mapToScene({}), pb = b->mapToScene({});
  if (std::abs(pa.y() - pb.y()) > 0.5) return pa.y() < pb.y();
  return QGuiApplication::layoutDirection() == Qt::RightToLeft ? pa.x() > pb.x() : pa.x() < pb.x();
}

inline void collectVisual(QQuickItem *root, const std::function<bool(QQuickItem *)> &match,
                          std::vector<QQuickItem *> &out) {
  if (root == nullptr) return;
  if (match(root)) out.push_back(root);
  for (QQuickItem *child : root->childItems()) collectVisual(child, match, out);
}

// The item `path` names under `root` (see above), or null.
inline QQuickItem *findByPath(QQuickItem *root, const QString &path) {
  QQuickItem *at = root;
  for (const QString &part : path.split(QLatin1Char('/'))) {
    const QString name = part.section(QLatin1Char('#'), 0, 0);
    const int index = part.contains(QLatin1Char('#')) ? part.section(QLatin1Char('#'), 1).toInt() : 0;
    std::vector<QQuickItem *> found;
    collectVisual(
        at, [&](QQuickItem *i) { return i->objectName() == name && i->isVisible(); }, found);
    std::stable_sort(found.begin(), found.end(), readsBefore);
    if (index >= static_cast<int>(found.size())) return nullptr;
    at = found[static_cast<std::size_t>(index)];
  }
  return focusTarget(at);
}

// The object names above `item` and its accessible name, for messages.
inline QString describe(const QQuickItem *item) {
  if (item == nullptr) return QStringLiteral("(nothing)");
  QStringList names;
  for (const QQuickItem *p = item; p != nullptr; p = p->parentItem())
    if (!p->objectName().isEmpty()) names.prepend(p->objectName());
  QString text = names.join(QLatin1Char('/'));
  const QQuickItem *p = item;
  for (int up = 0; p != nullptr && up < 3; ++up, p = p->parentItem()) {
    const QString name = p->property("accessibleName").toString();
    if (!name.isEmpty()) return text + QStringLiteral(" \"%1\"").arg(name);
  }
  return text;
}

inline void pressKey(QQuickWindow &window, Qt::Key key) {
  QTest::keyClick(&window, key);
  QCoreApplication::processEvents();
}

inline Qt::Key mirrored(Qt::Key key, bool rightToLeft) {
  if (!rightToLeft) return key;
  if (key == Qt::Key_Left) return Qt::Key_Right;
  if (key == Qt::Key_Right) return Qt::Key_Left;
  return key;
}

struct FocusStep {
  const char *screen;
  const char *from;  // a path under the window's content, or "" for where the focus is
  Qt::Key key;       // as in a left-to-right layout
  const char *to;
};

// Runs every step of `steps`: focuses `from`, presses the key (mirrored in
// right-to-left), and expects the focus on `to`.
inline void runFocusSteps(QQuickWindow &window, const std::vector<FocusStep> &steps, bool rightToLeft) {
  QQuickItem *root = window.contentItem();
  int line = 0;
  for (const FocusStep &step : steps) {
    ++line;
    SCOPED_TRACE(testing::Message() << step.screen << " step " << line << ": " << step.from << " -> "
                                    << step.to);
    if (step.from[0] != '\0') {
      QQuickItem *from = findByPath(root, QString::fromUtf8(step.from));
      ASSERT_NE(from, nullptr) << "no " << step.from;
      from->forceActiveFocus();
      QCoreApplication::processEvents();
      // The arrows read the geometry: let a list scroll the stop into sight first.
      EXPECT_TRUE(waitUntil([&] {
        for (QQuickItem *p = from; p != nullptr; p = p->parentItem()) {
          if (p->property("moving").toBool()) return false;
        }
        return true;
      }));
    }
    pressKey(window, mirrored(step.key, rightToLeft));
    QQuickItem *to = nullptr;
    // A list may still be laying out its rows on a loaded machine.
    EXPECT_TRUE(waitUntil([&] {
      to = findByPath(root, QString::fromUtf8(step.to));
      return to != nullptr && window.activeFocusItem() == to;
    })) << "focus on "
        << describe(window.activeFocusItem()).toStdString();
    ASSERT_NE(to, nullptr) << "no " << step.to;
    EXPECT_TRUE(isShown(window.activeFocusItem())) << describe(window.activeFocusItem()).toStdString();
  }
}

// A name of a stop that outlives it: views destroy the delegates they
// scroll away and make new ones for the same rows. Object names with the
// delegate's `index` or the place among equally named siblings, and the
// accessible name.
inline QString stopKey(const QQuickItem *item) {
  QStringList parts;
  for (const QQuickItem *p = item; p != nullptr; p = p->parentItem()) {
    if (p->objectName().isEmpty()) continue;
    QString part = p->objectName();
    const QVariant index = p->property("index");
    if (index.isValid()) {
      part += QStringLiteral("[%1]").arg(index.toInt());
    } else if (p->parentItem() != nullptr) {
      int same = 0;
      for (const QQuickItem *sibling : p->parentItem()->childItems()) {
        if (sibling == p) break;
        if (sibling->objectName() == p->objectName()) ++same;
      }
      part += QStringLiteral("#%1").arg(same);
    }
    parts.prepend(part);
  }
  return parts.join(QLatin1Char('/')) + QLatin1Char(' ') + describe(item).section(QLatin1Char(' '), 1);
}

struct FocusWalk {
  std::set<QString> reached;  // stopKey()s
  // Where an arrow put the focus on something hidden or disabled.
  QStringList badStops;
};

// The controls under `root` that Tab would reach (focusable, shown).
inline std::vector<QQuickItem *> tabStops(QQuickItem *root) {
  std::vector<QQuickItem *> controls;
  collectVisual(
      root, [](QQuickItem *i) { return i->activeFocusOnTab() && isShown(i); }, controls);
  return controls;
}

// From `entry`, every arrow key from every stop reached inside `within`
// (stops outside it are recorded, not walked on), depth first so that a
// scrolled row is walked while it is in view; at most `limit` stops.
inline FocusWalk walkFocus(QQuickWindow &window, QQuickItem *entry, QQuickItem *within, int limit = 300) {
  FocusWalk walk;
  const std::function<void(QPointer<QQuickItem>, const QString &)> visit = [&](QPointer<QQuickItem> from,
                                                                               const QString &key) {
    for (const Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
      if (from.isNull()) {
        for (QQuickItem *item : tabStops(within))
          if (stopKey(item) == key) from = item;
        if (from.isNull()) return;
      }
      from->forceActiveFocus();
      QCoreApplication::processEvents();
      if (window.activeFocusItem() != from) return;
      pressKey(window, arrow);
      QQuickItem *to = window.activeFocusItem();
      if (to == nullptr || to == from) continue;
      if (!isShown(to))
        walk.badStops << describe(from) + QStringLiteral(" key ") + QString::number(arrow) +
                             QStringLiteral(" -> ") + describe(to);
      const QString next = stopKey(to);
      if (walk.reached.insert(next).second && within->isAncestorOf(to) &&
          static_cast<int>(walk.reached.size()) < limit)
        visit(to, next);
    }
  };
  walk.reached.insert(stopKey(entry));
  visit(entry, stopKey(entry));
  return walk;
}

// The controls under `root` that `walk` never reached, named for messages.
inline QStringList unreached(const FocusWalk &walk, QQuickItem *root) {
  QStringList out;
  for (QQuickItem *control : tabStops(root))
    if (!walk.reached.count(stopKey(control))) out << describe(control);
  return out;
}

}  // namespace solvane::test

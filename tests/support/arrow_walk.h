#pragma once

// Arrow-key navigation checks in a real window: a table of moves (from a
// named control, a key, the control that must have the focus next), a walk
// that presses every arrow from every control it reaches, and a focus ring
// read from pixels.

#include "support/contrast.h"
#include "support/wait.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace solvane::test {

// The control an item belongs to: itself or its nearest named ancestor (a
// focus frame's surface belongs to the frame).
inline QQuickItem *namedControl(QQuickItem *item) {
  for (QQuickItem *i = item; i != nullptr; i = i->parentItem())
    if (!i->objectName().isEmpty()) return i;
  return nullptr;
}

inline QString focusedName(const QQuickWindow &window) {
  QQuickItem *c = namedControl(window.activeFocusItem());
  return c ? c->objectName() : QStringLiteral("(none)");
}

// The item that takes the keyboard focus for a control: a focus frame's
// surface, or the control itself.
inline QQuickItem *focusItemOf(QQuickItem *control) {
  if (control == nullptr) return nullptr;
  if (auto *surface = control->property("focusItem").value<QQuickItem *>()) return surface;
  return control;
}

// Shown for real: visible, enabled, and no ancestor faded out.
inline bool shownAndEnabled(const QQuickItem *item) {
  if (item == nullptr || !item->isVisible() || !item->isEnabled()) return false;
  for (const QQuickItem *i = item; i != nullptr; i = i->parentItem())
    if (i->opacity() <= 0.01) return false;
  return true;
}

// The controls under `root` a keyboard user can stop on: shown, enabled,
// taking the focus on Tab, with a size.
inline std::vector<QQuickItem *> enabledControls(QQuickItem *root) {
  std::vector<QQuickItem *> found;
  const std::function<void(QQuickItem *)> collect = [&](QQuickItem *i) {
    if (!i->isVisible()) return;
    if (i->activeFocusOnTab() && i->width() > 0 && i->height() > 0 && shownAndEnabled(i)) found.push_back(i);
    for (QQuickItem *child : i->childItems()) collect(child);
  };
  collect(root);
  return found;
}

inline QString describe(QQuickItem *item) {
  if (item == nullptr) return QStringLiteral("(none)");
  QQuickItem *c = namedControl(item);
  const QString name = c ? c->objectName() : QString::fromLatin1(item->metaObject()->className());
  const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return QStringLiteral("%1@%2,%3").arg(name).arg(r.x()).arg(r.y());
}

struct KeyMove {
  const char *from;
  Qt::Key key;
  const char *to;
};

// Each move from the control named `from` (found under `root`, focused
// directly) must land on the control named `to`. `prepare` runs before each
// move (to show a player's controls, say).
inline ::testing::AssertionResult checkMoves(QQuickWindow &window, QQuickItem *root,
                                             const std::vector<KeyMove> &moves,
                                             const std::function<void()> &prepare = {}) {
  QStringList faults;
  for (const KeyMove &m : moves) {
    if (prepare) prepare();
    // By the visual tree: a repeater's items are no children of the root.
    QQuickItem *from = nullptr;
    const std::function<void(QQuickItem *)> find = [&](QQuickItem *i) {
      if (from != nullptr) return;
      if (i->objectName() == QLatin1String(m.from)) from = i;
      for (QQuickItem *child : i->childItems()) find(child);
    };
    find(root);
    if (from == nullptr || !shownAndEnabled(from)) {
      faults << QStringLiteral("%1 not shown").arg(QLatin1String(m.from));
      continue;
    }
    focusItemOf(from)->forceActiveFocus(Qt::OtherFocusReason);
    if (!waitUntil([&] { return namedControl(window.activeFocusItem()) == from; }, std::chrono::seconds(2))) {
      faults << QStringLiteral("%1 takes no focus").arg(QLatin1String(m.from));
      continue;
    }
    QTest::keyClick(&window, m.key);
    const QString want = QLatin1String(m.to);
    if (!waitUntil([&] { return focusedName(window) == want; }, std::chrono::seconds(2)))
      faults << QStringLiteral("%1 + %2 -> %3, want %4")
                    .arg(QLatin1String(m.from), QTest::toString(m.key), focusedName(window), want);
  }
  if (faults.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults.join(QStringLiteral("\n")).toStdString();
}

// From the control that has the focus, presses each arrow at every control
// reached (breadth first, each focused directly before its presses) and
// checks that the walk reaches every control of `enabledControls(root)`,
// and that the focus never lands on an item hidden or disabled.
inline ::testing::AssertionResult walkReachesAll(QQuickWindow &window, QQuickItem *root,
                                                 const std::function<void()> &prepare = {}) {
  QStringList faults;
  std::vector<QQuickItem *> queue{window.activeFocusItem()};
  QSet<QQuickItem *> seen{window.activeFocusItem()};
  for (std::size_t at = 0; at < queue.size(); ++at) {
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
      if (prepare) prepare();
      queue[at]->forceActiveFocus(Qt::OtherFocusReason);
      if (window.activeFocusItem() != queue[at]) {
        faults << QStringLiteral("%1 takes no focus").arg(describe(queue[at]));
        break;
      }
      QTest::keyClick(&window, key);
      QQuickItem *now = window.activeFocusItem();
      if (now == nullptr) continue;
      if (!shownAndEnabled(now) && root->isAncestorOf(now))
        faults << QStringLiteral("%1 + %2 -> hidden or disabled %3")
                      .arg(describe(queue[at]), QTest::toString(key), describe(now));
      if (!root->isAncestorOf(now) || seen.contains(now) || !shownAndEnabled(now)) continue;
      seen.insert(now);
      queue.push_back(now);
    }
  }
  if (prepare) prepare();
  for (QQuickItem *c : enabledControls(root))
    if (!seen.contains(c)) faults << QStringLiteral("not reached: %1").arg(describe(c));
  if (faults.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults.join(QStringLiteral("\n")).toStdString();
}

// A focus frame's growth (120 ms) has ended: its card stands at full size.
inline bool focusSettled(QQuickItem *control) {
  if (!control->property("focusItem").isValid()) return true;
  const QQuickItem *scaled = control->childItems().value(0);
  return waitUntil([&] { return scaled == nullptr || std::abs(scaled->scale() - 1.07) < 1e-6; },
                   std::chrono::seconds(2));
}

// A fresh picture of the window, after the frame that follows the changes.
inline QImage freshFrame(QQuickWindow &window) {
  QSignalSpy frame(&window, &QQuickWindow::frameSwapped);
  window.update();
  waitUntil([&] { return frame.count() > 0; }, std::chrono::seconds(2));
  return window.grabWindow();
}

// The longest run of pixels, along a scan line, that each stand out at 3:1
// from `against`.
inline int longestRun(const std::vector<QColor> &line, const QColor &against) {
  int best = 0;
  int run = 0;
  for (const QColor &c : line) {
    run = contrastRatio(c, against) >= 3.0 ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// The focus ring of `control`: its visible item named "focusRing" or
// "focusFrame". Read from `shot` across the ring's four sides: at least
// 2 px of the ring must stand out at 3:1 from what lies just outside it
// (the backdrop) and 2 px from what lies just inside it (the control).
inline ::testing::AssertionResult ringStandsOut(const QImage &shot, QQuickItem *control) {
  QQuickItem *ring = nullptr;
  const std::function<void(QQuickItem *)> find = [&](QQuickItem *i) {
    if (ring || !i->isVisible()) return;
    const QString name = i->objectName();
    if ((name == QLatin1String("focusRing") || name == QLatin1String("focusFrame")) &&
        i->property("border").value<QObject *>() &&
        i->property("border").value<QObject *>()->property("color").value<QColor>().alpha() > 0) {
      ring = i;
      return;
    }
    for (QQuickItem *child : i->childItems()) find(child);
  };
  find(control);
  if (ring == nullptr)
    return ::testing::AssertionFailure() << control->objectName().toStdString() << ": no ring";
  const double scale = shot.devicePixelRatio();
  const QRectF r = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
  // The ring's depth as drawn: a focused frame grows with its card.
  const double grown = ring->width() > 0 ? r.width() / ring->width() : 1.0;
  const double depth =
      grown * (ring->property("ringDepth").isValid()
                   ? ring->property("ringDepth").toDouble()
                   : ring->property("border").value<QObject *>()->property("width").toDouble());
  const auto px = [&](QPointF p) { return shot.pixelColor((p * scale).toPoint()); };
  struct Side {
    QPointF edge;
    QPointF inward;
  };
  const Side sides[] = {{QPointF(r.left(), r.center().y()), QPointF(1, 0)},
                        {QPointF(r.right() - 1, r.center().y()), QPointF(-1, 0)},
                        {QPointF(r.center().x(), r.top()), QPointF(0, 1)},
                        {QPointF(r.center().x(), r.bottom() - 1), QPointF(0, -1)}};
  QStringList faults;
  int checked = 0;
  for (const Side &s : sides) {
    // A side cut by the window's edge shows nothing to compare.
    const QRectF inWindow(QPointF(0, 0), QSizeF(shot.size()) / scale);
    if (!inWindow.contains(s.edge - 3 * s.inward) || !inWindow.contains(s.edge + (depth + 3) * s.inward))
      continue;
    ++checked;
    const QColor outside = px(s.edge - 3 * s.inward);
    const QColor inside = px(s.edge + (depth + 3) * s.inward);
    std::vector<QColor> line;
    for (int i = -1; i <= static_cast<int>(depth); ++i) line.push_back(px(s.edge + i * s.inward));
    const int fromOutside = longestRun(line, outside);
    const int fromInside = longestRun(line, inside);
    if (fromOutside < 2 * scale || fromInside < 2 * scale) {
      QStringList colours;
      for (const QColor &c : line) colours << c.name();
      faults << QStringLiteral("at %1,%2: outside %3, ring %4, inside %5")
                    .arg(s.edge.x())
                    .arg(s.edge.y())
                    .arg(outside.name(), colours.join(QLatin1Char(' ')), inside.name());
    }
  }
  if (checked < 2) faults << QStringLiteral("fewer than two sides of the ring in the window");
  if (faults.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << control->objectName().toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
}

}  // namespace solvane::test

#pragma once

// What a screen reader finds in a window: the accessible objects shown on
// screen, and the faults it would meet among the interactive ones.
//
//   const auto problems = test::accessibilityProblems(window);
//   EXPECT_TRUE(problems.empty()) << test::joined(problems);

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace solvane::test {

struct ShownAccessible {
  QAccessibleInterface *iface = nullptr;
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QRect rect;
};

// Roles a user presses, types in, moves or picks.
inline bool isInteractiveRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::Cell:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown: return true;
    default: return false;
  }
}

inline QQuickItem *itemOf(QAccessibleInterface *iface) { return qobject_cast<QQuickItem *>(iface->object()); }

// The opacity the item is drawn with, its ancestors' included.
inline qreal drawnOpacity(const QQuickItem *item) {
  qreal opacity = 1;
  for (const QQuickItem *i = item; i != nullptr; i = i->parentItem()) opacity *= i->opacity();
  return opacity;
}

// Shown: visible, not clipped away by a scrolling view, inside the window.
inline bool isShownIn(QAccessibleInterface *iface, const QQuickWindow &window) {
  if (iface->state().invisible || iface->state().offscreen) return false;
  QQuickItem *item = itemOf(iface);
  if (item != nullptr && (!item->isVisible() || drawnOpacity(item) < 0.05 || item->window() != &window))
    return false;
  const QRect rect = iface->rect();
  const QRect screen(window.mapToGlobal(QPoint(0, 0)), window.size());
  if (!rect.isValid() || !screen.intersects(rect)) return false;
  // Inside a clipping ancestor (a list or flickable) as well.
  for (QQuickItem *p = item != nullptr ? item->parentItem() : nullptr; p != nullptr; p = p->parentItem()) {
    if (!p->clip()) continue;
    const QRectF clipRect = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
    const QRectF own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (!clipRect.intersects(own)) return false;
  }
  return true;
}

// Every accessible object shown in the window, depth first.
inline std::vector<ShownAccessible> shownAccessibles(QQuickWindow &window) {
  std::vector<ShownAccessible> out;
  std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *iface, int depth) {
    if (iface == nullptr || depth > 64) return;
    if (!iface->isValid()) return;
    if (isShownIn(iface, window))
      out.push_back({iface, iface->role(), iface->text(QAccessible::Name), iface->rect()});
    for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), depth + 1);
  };
  QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
  if (root == nullptr) return out;
  for (int i = 0; i < root->childCount(); ++i) walk(root->child(i), 0);
  return out;
}

inline QString describe(const ShownAccessible &a) {
  QQuickItem *item = itemOf(a.iface);
  const QString type =
      item != nullptr ? QString::fromLatin1(item->metaObject()->className()) : QStringLiteral("?");
  const QString objectName = item != nullptr ? item->objectName() : QString();
  return QStringLiteral("%1 '%2' (%3%4) at %5,%6 %7x%8")
      .arg(QString::number(a.role, 16), a.name, type, objectName.isEmpty() ? QString() : " " + objectName)
      .arg(a.rect.x())
      .arg(a.rect.y())
      .arg(a.rect.width())
      .arg(a.rect.height());
}

// The faults among the shown interactive objects: no name, an enabled state
// that differs from the item's (or a dimmed control reported enabled), a
// slider without a range, one control exposed twice in one place, and a
// focus that no shown object reports.
inline QStringList accessibilityProblems(QQuickWindow &window) {
  QStringList problems;
  const std::vector<ShownAccessible> shown = shownAccessibles(window);
  std::vector<const ShownAccessible *> interactive;
  for (const ShownAccessible &a : shown) {
    if (!isInteractiveRole(a.role)) continue;
    interactive.push_back(&a);
    if (a.name.trimmed().isEmpty()) problems << "no name: " + describe(a);
    QQuickItem *item = itemOf(a.iface);
    const bool disabled = a.iface->state().disabled;
    if (item != nullptr && disabled == item->isEnabled())
      problems << QStringLiteral("enabled state %1 for an item %2: ")
                          .arg(disabled ? "disabled" : "enabled",
                               item->isEnabled() ? "enabled" : "disabled") +
                      describe(a);
    else if (item != nullptr && !disabled && drawnOpacity(item) < 0.5)
      problems << "dimmed yet enabled: " + describe(a);
    if (a.role == QAccessible::Slider) {
      QAccessibleValueInterface *value = a.iface->valueInterface();
      if (value == nullptr || value->maximumValue().toDouble() <= value->minimumValue().toDouble())
        problems << "slider without a range: " + describe(a);
    }
  }
  for (std::size_t i = 0; i < interactive.size(); ++i) {
    for (std::size_t j = i + 1; j < interactive.size(); ++j) {
      if (interactive[i]->name == interactive[j]->name && interactive[i]->role == interactive[j]->role &&
          interactive[i]->rect.contains(interactive[j]->rect.center()))
        problems << "exposed twice: " + describe(*interactive[i]);
    }
  }
  // Every stop of the Tab chain that is shown is an object a reader sees.
  std::function<void(QQuickItem *)> walkItems = [&](QQuickItem *item) {
    if (!item->isVisible() || drawnOpacity(item) < 0.05) return;
    if (item->activeFocusOnTab() && item->isEnabled()) {
      QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
      const bool exposed =
          iface != nullptr && iface->role() != QAccessible::NoRole && iface->role() != QAccessible::Client;
      if (!exposed) {
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        ShownAccessible probe{nullptr, QAccessible::NoRole, QString(), r.toAlignedRect()};
        if (iface == nullptr || isShownIn(iface, window))
          problems << QStringLiteral("a focus stop no reader sees: %1 %2 at %3,%4")
                          .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName())
                          .arg(probe.rect.x())
                          .arg(probe.rect.y());
      }
    }
    for (QQuickItem *child : item->childItems()) walkItems(child);
  };
  walkItems(window.contentItem());
  // The object the keys reached reports the focus and is shown.
  if (QQuickItem *focus = window.activeFocusItem(); focus != nullptr && focus != window.contentItem()) {
    QAccessibleInterface *iface = nullptr;
    for (QQuickItem *i = focus; i != nullptr && iface == nullptr; i = i->parentItem()) {
      QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(i);
      if (candidate != nullptr && candidate->role() != QAccessible::NoRole &&
          candidate->role() != QAccessible::Client)
        iface = candidate;
    }
    if (iface == nullptr)
      problems << "the focus is on an object no screen reader sees: " +
                      QString(focus->metaObject()->className());
    else if (std::none_of(shown.begin(), shown.end(),
                          [&](const ShownAccessible &a) { return a.iface == iface; }))
      problems << "the focused object is outside the tree a reader walks: " +
                      describe({iface, iface->role(), iface->text(QAccessible::Name), iface->rect()});
    else if (!isShownIn(iface, window))
      problems << "the focused object is not shown: " +
                      describe({iface, iface->role(), iface->text(QAccessible::Name), iface->rect()});
    else if (!iface->state().focused)
      problems << "the focused object does not report the focus: " +
                      describe({iface, iface->role(), iface->text(QAccessible::Name), iface->rect()});
  }
  return problems;
}

// The interface language of a run: the root's language binding lives for
// the process, so each language runs in a process of its own
// (SOLVANE_TEST_LANGUAGE, English when unset).
inline const char *languageUnderTest() {
  static const QByteArray language = qEnvironmentVariableIsEmpty("SOLVANE_TEST_LANGUAGE")
                                         ? QByteArray("en")
                                         : qgetenv("SOLVANE_TEST_LANGUAGE");
  return language.constData();
}

inline std::string joined(const QStringList &lines) { return lines.join('\n').toStdString(); }

// The first item named `name` that is visible, with all its ancestors, under
// `root` (a window's content item reaches its popups too).
inline QQuickItem *findShown(QQuickItem *root, const QString &name) {
  if (root == nullptr || !root->isVisible()) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems()) {
    if (QQuickItem *found = findShown(child, name)) return found;
  }
  return nullptr;
}

// The shown object with this role whose name is `name`, or null.
inline QAccessibleInterface *shownAccessible(QQuickWindow &window, QAccessible::Role role,
                                             const QString &name) {
  for (const ShownAccessible &a : shownAccessibles(window)) {
    if (a.role == role && a.name == name) return a.iface;
  }
  return nullptr;
}

}  // namespace solvane::test

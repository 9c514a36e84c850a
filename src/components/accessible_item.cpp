#include "components/accessible_item.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>

namespace solvane {
namespace {

class AccessibleItem : public QAccessibleQuickItem {
 public:
  explicit AccessibleItem(QQuickItem *item) : QAccessibleQuickItem(item) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleQuickItem::state();
    if (!quickItem()->isEnabled()) state.disabled = true;
    return state;
  }
  QAccessible::Role role() const override {
    // A dialog's button row, which Qt reports as a list of page tabs.
    if (quickItem()->inherits("QQuickDialogButtonBox")) return QAccessible::Grouping;
    return QAccessibleQuickItem::role();
  }
  QString text(QAccessible::Text type) const override {
    if (state().passwordEdit) {
      // Qt hides a password field's name; the field's `accessibleLabel`
      // names it, and its value is what the field shows, never the text.
      if (type == QAccessible::Name) return quickItem()->property("accessibleLabel").toString();
      if (type == QAccessible::Value) return quickItem()->property("displayText").toString();
    }
    const QString own = QAccessibleQuickItem::text(type);
    // A popup's item is named by its popup's `accessibleName` (a sheet's).
    if (type == QAccessible::Name && own.isEmpty() && quickItem()->inherits("QQuickPopupItem")) {
      if (QObject *popup = quickItem()->parent()) return popup->property("accessibleName").toString();
    }
    return own;
  }
  // A combo box is one object: its inner text field is not a second,
  // unnamed edit box.
  int childCount() const override { return isLeaf() ? 0 : QAccessibleQuickItem::childCount(); }
  QAccessibleInterface *child(int index) const override {
    return isLeaf() ? nullptr : QAccessibleQuickItem::child(index);
  }
  QVariant maximumValue() const override { return rangeEnd("to", &QAccessibleQuickItem::maximumValue); }
  QVariant minimumValue() const override { return rangeEnd("from", &QAccessibleQuickItem::minimumValue); }

 private:
  QQuickItem *quickItem() const { return static_cast<QQuickItem *>(object()); }
  bool isLeaf() const { return role() == QAccessible::ComboBox; }
  QVariant rangeEnd(const char *name, QVariant (QAccessibleQuickItem::*fallback)() const) const {
    const QVariant own = quickItem()->property(name);
    return own.isValid() ? own : (this->*fallback)();
  }
};

}  // namespace

QAccessibleInterface *accessibleItemFactory(const QString &, QObject *object) {
  if (object == nullptr || !object->isQuickItemType()) return nullptr;
  auto *item = static_cast<QQuickItem *>(object);
  // Only the items QML made accessible, as Qt's own factory does.
  if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
  return new AccessibleItem(item);
}

void AccessibleFocus::announce(QQuickItem *item) {
  if (item == nullptr || !QAccessible::isActive()) return;
  QAccessibleEvent event(item, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

}  // namespace solvane

namespace {
void installAccessibleItems() { QAccessible::installFactory(&solvane::accessibleItemFactory); }
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installAccessibleItems)

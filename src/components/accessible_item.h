#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QAccessibleInterface;
class QQuickItem;

namespace solvane {

// What screen readers are told of a Qt Quick item, with corrections of Qt
// 6.4's own account:
// - a disabled item is reported disabled (Qt reports every item enabled);
// - a control with `from` and `to` (a slider) reports them as its range (Qt
//   reads `minimumValue` and `maximumValue`, which Quick Controls lack);
// - a password field is named by its `accessibleLabel` property (Qt gives
//   it no name) and its value is the shown bullets;
// - a dialog's button box is a group, not a page-tab list;
// - a combo box hides its inner text field;
// - a popup is named by its `accessibleName` property (a sheet's).
// Installed for the process at application start.
QAccessibleInterface *accessibleItemFactory(const QString &className, QObject *object);

}  // namespace solvane

namespace solvane {

// Tells screen readers that `item` now holds the focus, for a cursor that
// moves inside one focused item (the guide's programme cells).
class AccessibleFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE static void announce(QQuickItem *item);
};

}  // namespace solvane

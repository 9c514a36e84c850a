#pragma once

#include <QtQml/qqmlregistration.h>
#include <QGuiApplication>
#include <QObject>

namespace solvane {

// Sets the application's layout direction (right to left for Hebrew and
// Arabic); QML mirrors its own layouts with LayoutMirroring beside it.
class ApplicationDirection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)

 public:
  explicit ApplicationDirection(QObject *parent = nullptr) : QObject(parent) {}

  [[nodiscard]] static bool rightToLeft() { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }
  void setRightToLeft(bool rightToLeft) {
    if (rightToLeft == this->rightToLeft()) return;
    QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    emit rightToLeftChanged();
  }

 signals:
  void rightToLeftChanged();
};

}  // namespace solvane

#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace solvane {

// The initials and colour of a channel's logo replacement, for QML.
class ChannelTiles : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ChannelTiles(QObject *parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE static QString initials(const QString &name);
  Q_INVOKABLE static QColor color(const QString &name);
  // The colour mixed 45 % of the way towards black.
  Q_INVOKABLE static QColor darkColor(const QString &name);
};

}  // namespace solvane

#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>

class QQmlEngine;
class QJSEngine;

namespace solvane {

// The program's icons: one SVG file per icon in the resource folder
// ":/solvane/icons", drawn on a 24 x 24 grid with `currentColor` for every
// painted part. The provider "icon" renders a file in the requested colour:
//
//   image://icon/search?color=%231fc7a8
//
// An unknown name or colour is an empty image (and a warning), never a crash.
class IconImageProvider : public QQuickImageProvider {
 public:
  IconImageProvider();
  QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

  // The SVG text of `name` in `color`; empty when there is no such icon.
  [[nodiscard]] static QByteArray tinted(const QString &name, const QColor &color);
};

// The way QML asks for an icon: `Icons.url("search", Theme.onSurface)`.
// Creating the singleton registers the provider with its engine, so every
// engine that shows an icon has one without further set-up.
class Icons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // Not default-constructible, so QML uses create().
  explicit Icons(QObject *parent) : QObject(parent) {}
  static Icons *create(QQmlEngine *engine, QJSEngine *);

  Q_INVOKABLE QUrl url(const QString &name, const QColor &color) const;
};

}  // namespace solvane

#pragma once

// For tests that link Qt Quick.

#include <QByteArray>
#include <QPoint>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

namespace solvane::test {

// Builds the host item `qml` (named `url` in messages) with the program's
// QML module and shows it in `view`. Null, with `error` set, when it does not
// build.
inline QQuickItem *showHost(QQuickView &view, const QByteArray &qml, const QUrl &url, QString &error) {
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(view.engine());
  component.setData(qml, url);
  auto *host = qobject_cast<QQuickItem *>(component.create());
  if (!host) {
    error = component.errorString();
    return nullptr;
  }
  view.setContent(QUrl(), &component, host);
  view.show();
  return host;
}

// Loads the whole program's window into `view` at `size` and shows it.
inline void showApp(QQuickView &view, QSize size) {
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(size);
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  view.show();
}

// The navigation shell's controller of a view showApp loaded; null before
// the shell exists.
inline QObject *shellController(QQuickView &view) {
  QQuickItem *shell =
      view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(QStringLiteral("rootShell")) : nullptr;
  return shell ? shell->property("controller").value<QObject *>() : nullptr;
}

// The first item, depth first through the visual children, that `match` accepts.
inline QQuickItem *findVisual(QQuickItem *root, const std::function<bool(QQuickItem *)> &match) {
  if (root == nullptr) return nullptr;
  if (match(root)) return root;
  for (QQuickItem *child : root->childItems()) {
    if (QQuickItem *found = findVisual(child, match)) return found;
  }
  return nullptr;
}

// The window point over which a Quick Controls slider (left to right, not
// mirrored) takes the value at `fraction` of its range: the handle's middle
// travels over the available width less the handle's own. Read it once the
// slider is laid out (a frame after it was shown or its row changed).
inline QPoint sliderPoint(const QQuickItem *slider, double fraction) {
  const auto *handle = slider->property("handle").value<QQuickItem *>();
  const double handleWidth = handle ? handle->width() : 0;
  const double x = slider->property("leftPadding").toDouble() + handleWidth / 2 +
                   fraction * (slider->property("availableWidth").toDouble() - handleWidth);
  return slider->mapToScene(QPointF(x, slider->height() / 2)).toPoint();
}

}  // namespace solvane::test

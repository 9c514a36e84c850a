/*
 * Shows the whole application in a QQuickView and lets a test find its items, drive its controller
 * and add QML of its own. The constructor blocks until the window is exposed, so the accessors can
 * be used right after it. Items are looked up by object name on each call, and the controller is
 * reached by name through the meta-object system.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <functional>
#include <memory>

#include "support/wait.h"
#include "test_scope.h"

namespace solvane::test {

// The root application in a real window of the given size and language.
class ShellWindow {
 public:
  explicit ShellWindow(int width = 1280, int height = 720, const QString &language = "en") {
    // Set before the source loads, so the first bindings already see this language; the call also
    // creates the root scope on first use.
    TestRootScope::instance().setLanguage(language);
    view_ = std::make_unique<QQuickView>();
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(width, height);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
    view_->show();
    waitUntil([this] { return view_->isExposed(); });
    QCoreApplication::processEvents();
  }

  [[nodiscard]] QQuickView &view() { return *view_; }
  [[nodiscard]] QQuickItem *root() { return view_->rootObject(); }
  [[nodiscard]] QQuickItem *item(const char *objectName) {
    return root()->findChild<QQuickItem *>(QLatin1String(objectName));
  }
  // item() gives null for an unknown name and the result is dereferenced here, so the shell must
  // have loaded.
  [[nodiscard]] QObject *controller() { return item("rootShell")->property("controller").value<QObject *>(); }
  void goTo(int index) { QMetaObject::invokeMethod(controller(), "goTo", Q_ARG(int, index)); }
  [[nodiscard]] int currentIndex() { return controller()->property("currentIndex").toInt(); }

  void resize(int width, int height) {
    view_->resize(width, height);
    waitUntil([&] { return root()->width() == width; });
    QCoreApplication::processEvents();
  }

  // Creates QML (importing QtQuick and Solvane) as a child of `parent`.
  QQuickItem *create(QQuickItem *parent, const QByteArray &qml) {
    QQmlComponent component(view_->engine());
    component.setData("import QtQuick\nimport Solvane\n" + qml, QUrl("inline.qml"));
    // Created in the parent's context, so the inline QML can use the ids visible there.
    auto *object = qobject_cast<QQuickItem *>(component.create(qmlContext(parent)));
    if (object == nullptr) {
      qWarning() << component.errorString();
      return nullptr;
    }
    object->setParent(parent);
    // The QObject parent owns the item, the visual parent puts it in the scene; without the second
    // it would not be drawn.
    object->setParentItem(parent);
    QCoreApplication::processEvents();
    return object;
  }

 private:
  std::unique_ptr<QQuickView> view_;
};

}  // namespace solvane::test

// The program: creates the main window "Solvane" and runs the application
// entry in it. Exit code 0 when the window closes, 1 when it cannot be created.

#include <QGuiApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

#include <clocale>

#include "app/app_main.h"

int main(int argc, char *argv[]) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication application(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Solvane"));
  // libmpv needs C number formatting; Qt has just set the locale from the environment.
  std::setlocale(LC_NUMERIC, "C");

  QQuickView view;
  bool windowFailed = false;
  QObject::connect(&view, &QQuickWindow::sceneGraphError, &application,
                   [&](QQuickWindow::SceneGraphError, const QString &) {
                     windowFailed = true;
                     QGuiApplication::exit(1);
                   });
  view.setTitle(QStringLiteral("Solvane"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  // Logical pixels: Qt scales them for the screen's device pixel ratio.
  view.setGeometry(10, 10, 1280, 720);
  view.show();

  // The entry's task keeps running on the event loop.
  auto entry = solvane::appMain(view);
  const int code = QGuiApplication::exec();
  return windowFailed ? 1 : code;
}

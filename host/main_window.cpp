#include "main_window.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <clocale>

#include "app/app_main.h"
#include "core/detach.h"

namespace solvane::host {

Application::Application(int &argc, char **argv) : QGuiApplication(argc, argv) {
  setApplicationName(QStringLiteral("Solvane"));
  // libmpv needs C number formatting; Qt has just set the locale from the environment.
  std::setlocale(LC_NUMERIC, "C");
}

bool Application::notify(QObject *receiver, QEvent *event) {
  try {
    return QGuiApplication::notify(receiver, event);
  } catch (...) {
    logCurrentException();
    return false;
  }
}

void prepareProcess() { QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL); }

std::unique_ptr<QQuickView> openMainWindow(bool &failed) {
  auto view = std::make_unique<QQuickView>();
  QObject::connect(view.get(), &QQuickWindow::sceneGraphError, qApp, [&failed](QQuickWindow::SceneGraphError, const QString &) {
    failed = true;
    QGuiApplication::exit(1);
  });
  view->setTitle(QStringLiteral("Solvane"));
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  // Logical pixels: Qt scales them for the screen's device pixel ratio.
  view->setGeometry(10, 10, 1280, 720);
  view->show();
  // The entry keeps running on the event loop; a failure of it is logged.
  detach(appMain(*view));
  return view;
}

}  // namespace solvane::host

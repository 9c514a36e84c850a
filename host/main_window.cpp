#include "main_window.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/app_main.h"
#include "core/detach.h"

namespace solvane::host {
namespace {

// Until the window is up, a fatal error of the toolkit (no display, no
// platform plug-in) means the window cannot be created: exit code 1, not an abort.
std::atomic<bool> gCreatingWindow{true};
QtMessageHandler gDefaultHandler = nullptr;

void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtFatalMsg && gCreatingWindow) {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    std::_Exit(1);
  }
  if (gDefaultHandler) {
    gDefaultHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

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

void prepareProcess() {
  gDefaultHandler = qInstallMessageHandler(&startupMessageHandler);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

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
  gCreatingWindow = false;
  // The entry keeps running on the event loop; a failure of it is logged.
  detach(appMain(*view));
  return view;
}

}  // namespace solvane::host

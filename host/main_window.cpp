#include "main_window.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QSocketNotifier>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "app/app_main.h"
#include "app/window_surface.h"
#include "core/detach.h"
#include "services.h"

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

#if !defined(_WIN32)
// A termination request (the session ending, `kill`) reaches the event loop
// through a pipe, the one thing a signal handler may safely do.
int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &c, 1);
}

void quitOnTerminationSignals(QGuiApplication *application) {
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, application);
  QObject::connect(notifier, &QSocketNotifier::activated, application, [] { QGuiApplication::quit(); });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
#endif

}  // namespace

Application::Application(int &argc, char **argv) : QGuiApplication(argc, argv) {
  setApplicationName(QStringLiteral("Solvane"));
  // The desktop entry's name: desktops match the window to its entry and icon.
  setDesktopFileName(QStringLiteral("app.solvane.Solvane"));
#if !defined(_WIN32)
  // Ends like a closed window: the event loop returns and the process exits with 0.
  quitOnTerminationSignals(this);
#endif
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

void limitHeaps() {
#if defined(__GLIBC__)
  // Every worker thread would get a heap of its own; memory a refresh frees
  // on one could then not serve the next list read on another, and a large
  // list would hold the freed space of both. Takes effect only before the
  // first thread allocates.
  mallopt(M_ARENA_MAX, 2);
#endif
}

void prepareProcess() {
  gDefaultHandler = qInstallMessageHandler(&startupMessageHandler);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

void placeMainWindow(QWindow &window) {
  QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = window.frameMargins();
  const Rect r = fitInside(kMainWindowRect, {area.x(), area.y(), area.width(), area.height()},
                           {frame.left(), frame.top(), frame.right(), frame.bottom()});
  window.setGeometry(r.x, r.y, r.width, r.height);
}

std::unique_ptr<QQuickView> openMainWindow(HostPlatform &platform, const std::vector<std::string> &arguments,
                                           bool &failed) {
  auto view = std::make_unique<QQuickView>();
  prepareMainWindow(*view);
  QObject::connect(view.get(), &QQuickWindow::sceneGraphError, qApp,
                   [&failed](QQuickWindow::SceneGraphError, const QString &) {
                     failed = true;
                     QGuiApplication::exit(1);
                   });
  const QString title = QString::fromStdU16String(kMainWindowTitle);
  view->setTitle(title);
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  // Cleared to the theme's background, never to white, before the first frame.
  view->setColor(QColor(0xFF121212u));
  // Handed to the application, which does not read them.
  QStringList entryArguments;
  for (const std::string &a : arguments) entryArguments << QString::fromStdString(a);
  view->setProperty("entryArguments", entryArguments);

  if (!platform.createMainWindow(kMainWindowTitle, kMainWindowRect, [] { QGuiApplication::quit(); })) {
    gCreatingWindow = false;
    return nullptr;
  }
  if (platform.hasNativeWindow()) {
    // The view fills the hidden native window, which is shown once the view
    // has drawn its first frame.
    view->create();
    platform.setContent(static_cast<std::uintptr_t>(view->winId()));
    auto shown = std::make_shared<QMetaObject::Connection>();
    *shown = QObject::connect(view.get(), &QQuickWindow::frameSwapped, qApp, [&platform, shown] {
      QObject::disconnect(*shown);
      platform.show();
    });
  } else {
    // Logical pixels: the toolkit scales them for the screen's device pixel ratio.
    placeMainWindow(*view);
    // The window manager's frame is known once the window is up: placed again
    // when it pushes the window past the available area.
    auto placed = std::make_shared<QMetaObject::Connection>();
    *placed = QObject::connect(view.get(), &QQuickWindow::frameSwapped, qApp, [window = view.get(), placed] {
      QObject::disconnect(*placed);
      if (window->screen() && !window->screen()->availableGeometry().contains(window->frameGeometry()))
        placeMainWindow(*window);
    });
  }
  view->show();
  gCreatingWindow = false;
  // The entry keeps running on the event loop; a failure of it is logged.
  detach(appMain(*view));
  startServices();
  return view;
}

}  // namespace solvane::host

#pragma once

#include <QGuiApplication>
#include <QQuickView>

#include <memory>
#include <string>
#include <vector>

#include "platform/host_platform.h"

namespace solvane::host {

// The application object of the program: no exception may unwind through the
// event loop, so one that escapes an event handler or a timer is logged as an
// uncaught asynchronous error and dropped.
class Application : public QGuiApplication {
 public:
  Application(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};

// First thing in main: at most two heaps for all threads.
void limitHeaps();
// Process set-up that must come before the application object.
void prepareProcess();

// The window at (10, 10), 1280 x 720 logical pixels, moved and cut to lie,
// with the frame the window system has given it so far, inside the available
// area of its screen.
void placeMainWindow(QWindow &window);

// The main window "Solvane" at (10, 10), 1280 x 720 logical pixels scaled for
// the screen, with the application entry started in it and the services
// started. Where the platform has a native main window the engine's view goes
// inside it, and it is shown at the first frame. Null when the main window
// cannot be created; `failed` is set (and the event loop ended with 1) when
// the window's scene graph cannot be created.
std::unique_ptr<QQuickView> openMainWindow(HostPlatform &platform, const std::vector<std::string> &arguments,
                                           bool &failed);

}  // namespace solvane::host

// The program: the host layer's process steps (console, COM, arguments), then
// the main window "Solvane" with the application entry in it. Exit code 0 when
// the window closes or a copy already running on the profile raised its own;
// 1 when the window cannot be created or that copy does not answer.

#include "main_window.h"

#include "core/app_paths.h"
#include "core/screen_awake.h"
#include "single_instance.h"

#include <QQuickView>

#include <cstdio>

int main(int argc, char *argv[]) {
  solvane::host::limitHeaps();
  auto platform = solvane::host::createHostPlatform();
  platform->attachConsole();
  platform->initializeCom();
  const std::vector<std::string> arguments = platform->arguments(argc, argv);
  solvane::host::prepareProcess();
  solvane::host::Application application(argc, argv);
  // A second start on the same profile raises the running copy's window
  // and ends, before it opens a window, the log or the database.
  QQuickView *shown = nullptr;
  std::unique_ptr<solvane::host::SingleInstance> instance;
  const auto claim = solvane::host::SingleInstance::claim(
      solvane::paths::appSupportDir(),
      [&shown, p = platform.get()] {
        if (p->hasNativeWindow()) {
          p->raise();
        } else if (shown) {
          shown->setWindowStates(shown->windowStates() & ~Qt::WindowMinimized);
          shown->show();
          shown->raise();
          shown->requestActivate();
        }
      },
      instance);
  using Claim = solvane::host::SingleInstance::Claim;
  if (claim == Claim::HandedOver) return 0;
  if (claim == Claim::NoAnswer) {
    std::fprintf(stderr, "Solvane already runs on this profile but does not answer.\n");
    return 1;
  }
  // A native host keeps the display awake itself; elsewhere the program asks
  // the desktop's screen saver.
  if (platform->hasNativeWindow())
    solvane::ScreenAwake::instance().setSwitch([p = platform.get()](bool on) { p->keepDisplayOn(on); });
  bool failed = false;
  auto window = solvane::host::openMainWindow(*platform, arguments, failed);
  if (!window) return 1;
  shown = window.get();
  const int code = QGuiApplication::exec();
  shown = nullptr;
  window.reset();
  platform->uninitializeCom();
  return failed ? 1 : code;
}

// The program: the host layer's process steps (console, COM, arguments), then
// the main window "Solvane" with the application entry in it. Exit code 0 when
// the window closes, 1 when it cannot be created.

#include "main_window.h"

#include "core/screen_awake.h"

int main(int argc, char *argv[]) {
  solvane::host::limitHeaps();
  auto platform = solvane::host::createHostPlatform();
  platform->attachConsole();
  platform->initializeCom();
  const std::vector<std::string> arguments = platform->arguments(argc, argv);
  solvane::host::prepareProcess();
  solvane::host::Application application(argc, argv);
  // A native host keeps the display awake itself; elsewhere the program asks
  // the desktop's screen saver.
  if (platform->hasNativeWindow())
    solvane::ScreenAwake::instance().setSwitch([p = platform.get()](bool on) { p->keepDisplayOn(on); });
  bool failed = false;
  auto window = solvane::host::openMainWindow(*platform, arguments, failed);
  if (!window) return 1;
  const int code = QGuiApplication::exec();
  window.reset();
  platform->uninitializeCom();
  return failed ? 1 : code;
}

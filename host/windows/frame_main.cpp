// The Windows entry point over the host layer: console, COM, arguments, the
// main window "Solvane" and the message loop. The Qt program's Windows build
// adds the engine's view inside the window before it is shown.

#include "host_platform.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace solvane::host;
  auto platform = createHostPlatform();
  platform->attachConsole();
  platform->initializeCom();
  const std::vector<std::string> arguments = platform->arguments(0, nullptr);
  (void)arguments;  // handed to the application entry, which does not read them
  if (!platform->createMainWindow(kMainWindowTitle, kMainWindowRect, [] { PostQuitMessage(0); })) {
    platform.reset();
    return 1;
  }
  platform->show();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  platform->uninitializeCom();
  platform.reset();
  return 0;
}

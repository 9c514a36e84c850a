// The program: creates the main window "Solvane" and runs the application
// entry in it. Exit code 0 when the window closes, 1 when it cannot be created.
// The command-line arguments are handed to the application object and not read.

#include "main_window.h"

int main(int argc, char *argv[]) {
  solvane::host::prepareProcess();
  solvane::host::Application application(argc, argv);
  bool failed = false;
  const auto window = solvane::host::openMainWindow(failed);
  const int code = QGuiApplication::exec();
  return failed ? 1 : code;
}

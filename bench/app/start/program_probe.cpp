// The program's start as main.cpp makes it, ended at the first frame that
// shows the root application. Run by start_time_bench.
#include "main_window.h"
#include "start/start_probe.h"

int main(int argc, char *argv[]) {
  solvane::host::limitHeaps();
  auto platform = solvane::host::createHostPlatform();
  const std::vector<std::string> arguments = platform->arguments(argc, argv);
  solvane::host::prepareProcess();
  solvane::host::Application application(argc, argv);
  bool failed = false;
  auto window = solvane::host::openMainWindow(*platform, arguments, failed);
  if (!window) return 1;
  QQuickView *view = window.get();
  solvane::bench::printFirstFrame(*view, [view] { return view->rootObject() != nullptr; });
  const int code = QGuiApplication::exec();
  return failed ? 1 : code;
}

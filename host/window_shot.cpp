// Development tool, not shipped: opens the main window exactly as the program
// does, lets it run for a while, then writes the window to a PNG file and
// prints its title and geometry, and closes the window; the exit code is the
// program's.
//
//   tovin_window_shot out.png [milliseconds [WIDTHxHEIGHT]]

#include <QTimer>

#include <cstdio>

#include "main_window.h"

int main(int argc, char *argv[]) {
  auto platform = solvane::host::createHostPlatform();
  const std::vector<std::string> arguments = platform->arguments(argc, argv);
  solvane::host::prepareProcess();
  solvane::host::Application application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tovin_window_shot OUT.png [MILLISECONDS [WIDTHxHEIGHT]]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const int wait = argc > 2 ? std::atoi(argv[2]) : 3000;
  bool failed = false;
  const auto window = solvane::host::openMainWindow(*platform, arguments, failed);
  if (!window) return 1;
  if (argc > 3) {
    const QStringList size = QString::fromLocal8Bit(argv[3]).split(QLatin1Char('x'));
    if (size.size() == 2) window->resize(size[0].toInt(), size[1].toInt());
  }
  QTimer::singleShot(wait, [&] {
    const QImage image = window->grabWindow();
    const QRect g = window->geometry();
    std::printf("title=%s geometry=%d,%d %dx%d saved=%d\n", qPrintable(window->title()), g.x(), g.y(),
                g.width(), g.height(), image.save(out) ? 1 : 0);
    window->close();  // as the user would: the program ends with the window
  });
  const int code = QGuiApplication::exec();
  return failed ? 1 : code;
}

/*
 * Carries a picture tool from start to finished PNG: it prepares the application, reads the shared
 * options, lets the event loop run, evaluates a setup script and saves the window. parseCommon
 * needs the options that addCommonOptions declares and an existing application. Failed steps print
 * to stderr and return an empty or false result, leaving the exit code to the caller.
 */
#include "support/screenshot_tool.h"

#include "support/local_traffic.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>

namespace solvane::test::screenshot {

std::unique_ptr<QGuiApplication> startApplication(int &argc, char **argv) {
  QStandardPaths::setTestModeEnabled(true);
  keepTrafficLocal();
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  auto application = std::make_unique<QGuiApplication>(argc, argv);
  // Comes after the constructor, which on Unix applies the environment's locale and would undo an
  // earlier call.
  std::setlocale(LC_NUMERIC, "C");
  return application;
}

void addCommonOptions(QCommandLineParser &parser) {
  parser.addHelpOption();
  parser.addOption({"lang", "Interface language (en, he, ar, ru).", "code", "en"});
  parser.addOption({"size", "Window size in logical pixels.", "WxH", "1280x720"});
  parser.addOption({"setup", "QML script run before the picture is taken.", "script"});
  parser.addOption({"out", "PNG file to write.", "file"});
}

std::optional<CommonOptions> parseCommon(QCommandLineParser &parser, const QCoreApplication &application) {
  // Ends the process itself for --help or an unknown option, so the code below sees only a command
  // line that parsed.
  parser.process(application);
  const QStringList size = parser.value("size").split('x');
  if (size.size() != 2 || !parser.isSet("out")) {
    std::fprintf(stderr, "need --size WxH and --out FILE\n");
    return std::nullopt;
  }
  return CommonOptions{parser.value("lang"), QSize(size[0].toInt(), size[1].toInt()), parser.value("setup"),
                       parser.value("out")};
}

void settle(int milliseconds) {
  QElapsedTimer timer;
  // processEvents can return early when the queue is empty, so the clock decides when waiting
  // ends.
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool runSetup(QQmlContext *context, QObject *scope, const QString &script) {
  if (script.isEmpty()) return true;
  QQmlExpression expression(context, scope, script);
  expression.evaluate();
  // Script errors don't throw into C++; they are kept in the expression and must be asked for.
  if (expression.hasError()) {
    std::fprintf(stderr, "setup: %s\n", qPrintable(expression.error().toString()));
    return false;
  }
  return true;
}

bool grabTo(QQuickWindow &window, const QString &file) {
  const QImage image = window.grabWindow();
  // The image format follows from the ending of the file name.
  if (image.isNull() || !image.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  return true;
}

}  // namespace solvane::test::screenshot

// Renders the sources tab alone, with sample rows, in a chosen language and
// window size; runs a line of QML script (`tab` is the tab) and writes the
// window to a PNG file. Driven by scripts/screenshots.
//
//   solvane_sources_screenshots --lang he --size 1280x720 --setup "..." --out f.png

#include "sources_tab_fixture.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>

namespace {

void settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char *argv[]) {
  QStandardPaths::setTestModeEnabled(true);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");

  QCommandLineParser parser;
  parser.addOption({"lang", "Interface language (en, he, ar, ru).", "code", "en"});
  parser.addOption({"size", "Window size in logical pixels.", "WxH", "1280x720"});
  parser.addOption({"setup", "QML script run before the picture is taken.", "script"});
  parser.addOption({"empty", "No sample rows."});
  parser.addOption({"out", "PNG file to write.", "file"});
  parser.process(application);
  const QStringList size = parser.value("size").split('x');
  if (size.size() != 2 || !parser.isSet("out")) {
    std::fprintf(stderr, "need --size WxH and --out FILE\n");
    return 2;
  }

  auto &world = solvane::test::SourcesTabWorld::instance();
  world.setLanguage(parser.value("lang"));
  if (!parser.isSet("empty")) world.seedSamples();
  auto view = world.showTab(QSize(size[0].toInt(), size[1].toInt()));
  if (!view) return 1;
  settle(400);

  QQuickItem *tab = solvane::test::SourcesTabWorld::tab(*view);
  auto *context = view->engine()->rootContext();
  context->setContextProperty("tab", tab);
  if (!parser.value("setup").isEmpty()) {
    QQmlExpression expression(context, tab, parser.value("setup"));
    expression.evaluate();
    if (expression.hasError()) {
      std::fprintf(stderr, "setup: %s\n", qPrintable(expression.error().toString()));
      return 1;
    }
  }
  settle(700);
  const QImage image = view->grabWindow();
  view->close();
  if (image.isNull() || !image.save(parser.value("out"))) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value("out")));
    return 1;
  }
  return 0;
}

// Renders the root application in a chosen language and window size, runs a
// line of QML script that brings it into the wanted state, and writes the
// window to a PNG file. Driven by scripts/screenshots.
//
//   solvane_screenshots --lang he --size 1280x720 --setup "shell.controller.goTo(2)" --out f.png
//
// In the script, `app` is the root item, `shell` the navigation shell and
// `pages` the page stack. With --program the window is filled by the
// program's own entry (application data in a temporary folder) instead, and
// the language is the device's or the stored setting's.

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>

#include "app/app_main.h"
#include "core/app_paths.h"
#include "test_scope.h"

namespace {

void settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

}  // namespace

int main(int argc, char *argv[]) {
  QStandardPaths::setTestModeEnabled(true);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"lang", "Interface language (en, he, ar, ru).", "code", "en"});
  parser.addOption({"size", "Window size in logical pixels.", "WxH", "1280x720"});
  parser.addOption({"setup", "QML script run before the picture is taken.", "script"});
  parser.addOption({"wait", "Milliseconds to let animations finish.", "ms", "600"});
  parser.addOption({"out", "PNG file to write.", "file"});
  parser.addOption({"program", "Start the window through the program's entry."});
  parser.process(application);

  const QStringList size = parser.value("size").split('x');
  if (size.size() != 2 || !parser.isSet("out")) {
    std::fprintf(stderr, "need --size WxH and --out FILE\n");
    return 2;
  }
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(size[0].toInt(), size[1].toInt());
  QTemporaryDir appData;
  if (parser.isSet("program")) {
    solvane::paths::overrideAppSupportDir(appData.path());
    auto entry = solvane::appMain(view);
    QElapsedTimer started;
    started.start();
    while (view.status() != QQuickView::Ready && started.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  } else {
    solvane::test::TestRootScope::instance().setLanguage(parser.value("lang"));
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  }
  if (view.status() != QQuickView::Ready) {
    for (const auto &error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return 1;
  }
  view.show();
  settle(200);

  QQuickItem *root = view.rootObject();
  auto *context = view.engine()->rootContext();
  context->setContextProperty("app", root);
  context->setContextProperty("shell", root->findChild<QQuickItem *>("rootShell"));
  context->setContextProperty("pages", root->findChild<QQuickItem *>("pageStack"));
  if (parser.isSet("setup")) {
    QQmlExpression expression(context, root, parser.value("setup"));
    expression.evaluate();
    if (expression.hasError()) {
      std::fprintf(stderr, "setup: %s\n", qPrintable(expression.error().toString()));
      return 1;
    }
  }
  settle(parser.value("wait").toInt());

  const QImage image = view.grabWindow();
  if (image.isNull() || !image.save(parser.value("out"))) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value("out")));
    return 1;
  }
  return 0;
}

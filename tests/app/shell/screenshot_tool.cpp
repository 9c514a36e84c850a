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

#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <cstdio>

#include "app/app_main.h"
#include "core/app_paths.h"
#include "support/screenshot_tool.h"
#include "test_scope.h"

namespace shot = solvane::test::screenshot;

int main(int argc, char *argv[]) {
  const auto application = shot::startApplication(argc, argv);

  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  parser.addOption({"wait", "Milliseconds to let animations finish.", "ms", "600"});
  parser.addOption({"program", "Start the window through the program's entry."});
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(options->size);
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
    solvane::test::TestRootScope::instance().setLanguage(options->lang);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  }
  if (view.status() != QQuickView::Ready) {
    for (const auto &error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return 1;
  }
  view.show();
  shot::settle(200);

  QQuickItem *root = view.rootObject();
  auto *context = view.engine()->rootContext();
  context->setContextProperty("app", root);
  context->setContextProperty("shell", root->findChild<QQuickItem *>("rootShell"));
  context->setContextProperty("pages", root->findChild<QQuickItem *>("pageStack"));
  if (!shot::runSetup(context, root, options->setup)) return 1;
  shot::settle(parser.value("wait").toInt());
  return shot::grabTo(view, options->out) ? 0 : 1;
}

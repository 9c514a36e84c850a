// Renders the sources tab alone, with sample rows, in a chosen language and
// window size; runs a line of QML script (`tab` is the tab) and writes the
// window to a PNG file. Driven by scripts/screenshots.
//
//   solvane_sources_screenshots --lang he --size 1280x720 --setup "..." --out f.png

#include "sources_tab_fixture.h"

#include "support/screenshot_tool.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace shot = solvane::test::screenshot;

int main(int argc, char *argv[]) {
  const auto application = shot::startApplication(argc, argv);

  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  parser.addOption({"empty", "No sample rows."});
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  auto &world = solvane::test::SourcesTabWorld::instance();
  world.setLanguage(options->lang);
  if (!parser.isSet("empty")) world.seedSamples();
  auto view = world.showTab(options->size);
  if (!view) return 1;
  shot::settle(400);

  QQuickItem *tab = solvane::test::SourcesTabWorld::tab(*view);
  auto *context = view->engine()->rootContext();
  context->setContextProperty("tab", tab);
  if (!shot::runSetup(context, tab, options->setup)) return 1;
  shot::settle(700);
  const bool written = shot::grabTo(*view, options->out);
  view->close();
  return written ? 0 : 1;
}

// Draws the multiview page over loopback streams:
//   solvane_multiview_screenshots --lang he --size 1280x720 --setup "page.controller.setLayout(1)" --out
//   file.png
// In the script `page` is the multiview page and `channels` the channel
// entries of the channels tab.

#include "features/multiview/gui/multiview_world.h"
#include "support/screenshot_tool.h"

#include <QQmlContext>

int main(int argc, char **argv) {
  using namespace solvane;
  namespace shot = test::screenshot;
  const auto application = shot::startApplication(argc, argv);
  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  test::MultiviewWorld world(options->lang);
  world.show(options->size);
  shot::settle(300);
  world.open();
  shot::settle(300);
  QQuickItem *page = world.item("multiviewScreen");
  if (!page) return 1;
  QQmlContext context(world.view.engine()->rootContext());
  context.setContextProperty(QStringLiteral("page"), page);
  context.setContextProperty(QStringLiteral("channels"), world.channels);
  (void)shot::runSetup(&context, page, options->setup);
  // Long enough for the tiles' streams to start.
  shot::settle(4000);
  return shot::grabTo(world.view, options->out) ? 0 : 1;
}

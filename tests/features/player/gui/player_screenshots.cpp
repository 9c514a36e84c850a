// Draws the player page opened from the channels tab over loopback streams:
//   solvane_player_screenshots --lang he --size 1280x720 --setup "tab.openPlayer(0)" --out file.png
// In the script `tab` is the channels tab.

#include "features/player/gui/player_world.h"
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

  test::PlayerWorld world(options->lang);
  world.show(options->size);
  shot::settle(300);
  QQmlContext context(world.view.engine()->rootContext());
  context.setContextProperty(QStringLiteral("tab"), world.channelsTab());
  (void)shot::runSetup(&context, world.channelsTab(), options->setup);
  // Long enough for the stream to start and a failover to end, short of the
  // controls' 4 s hide time.
  shot::settle(3000);
  return shot::grabTo(world.view, options->out) ? 0 : 1;
}

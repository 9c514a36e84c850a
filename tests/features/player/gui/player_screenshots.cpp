// Draws the player page opened from the channels tab over loopback streams:
//   solvane_player_screenshots --lang he --size 1280x720 --setup "tab.openPlayer(0)"
//       --player "c.overlays.openZap()" --out file.png
// In --setup `tab` is the channels tab; in --player, run once the page has
// settled, `page` is the player page and `c` its controller.
// --stream live|vod|two-colour plays the first channel's address as a live
// HLS, a two-minute on-demand HLS or a red top half over a blue bottom half
// (plain MPEG-TS); --go-away then takes the server away after the --player
// script and waits for the page's notice.

#include "features/player/gui/player_world.h"
#include "features/player/live_hls.h"
#include "support/screenshot_tool.h"

#include <QDeadlineTimer>
#include <QQmlContext>

int main(int argc, char **argv) {
  using namespace solvane;
  namespace shot = test::screenshot;
  const auto application = shot::startApplication(argc, argv);
  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  const QCommandLineOption playerScript(QStringLiteral("player"), QStringLiteral("Script on the open page."),
                                        QStringLiteral("script"));
  parser.addOption(playerScript);
  const QCommandLineOption stream(QStringLiteral("stream"), QStringLiteral("live, vod or two-colour."),
                                  QStringLiteral("kind"));
  parser.addOption(stream);
  const QCommandLineOption goAway(QStringLiteral("go-away"), QStringLiteral("The live server goes away."));
  parser.addOption(goAway);
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  test::PlayerWorld world(options->lang);
  test::LiveHls hls(world.server);
  if (parser.value(stream) == QLatin1String("two-colour"))
    world.server.serveFile("/hls/master.m3u8", test::TestMedia::twoColour(), "video/mp2t");
  else if (parser.isSet(stream))
    hls.servePlaylist("/hls/master.m3u8", parser.value(stream) == QLatin1String("vod"));
  world.show(options->size);
  shot::settle(300);
  QQmlContext context(world.view.engine()->rootContext());
  context.setContextProperty(QStringLiteral("tab"), world.channelsTab());
  (void)shot::runSetup(&context, world.channelsTab(), options->setup);
  // Long enough for the stream to start and a failover to end, short of the
  // controls' 4 s hide time.
  shot::settle(2500);
  if (const QString script = parser.value(playerScript); !script.isEmpty()) {
    QQuickItem *page = world.item("playerScreen");
    if (!page) return 1;
    context.setContextProperty(QStringLiteral("page"), page);
    context.setContextProperty(QStringLiteral("c"), world.controller());
    if (!shot::runSetup(&context, page, script)) return 1;
  }
  if (parser.isSet(goAway)) {
    hls.goAway();
    const QDeadlineTimer deadline(30'000);
    while (world.controller() && world.shown("playback", "notice").toString().isEmpty() &&
           !deadline.hasExpired())
      shot::settle(50);
  }
  shot::settle(600);
  return shot::grabTo(world.view, options->out) ? 0 : 1;
}

// Draws the home tab of a seeded profile (favourites, history, categories,
// logos from a loopback server, a guide for the first channels):
//   solvane_home_screenshots --lang he --size 1280x720 [--empty] --setup "<js>" --out file.png
// In the script `home` is the home tab.

#include "app/app_main.h"
#include "app/images/image_cache.h"
#include "app/images/logo_image_provider.h"
#include "core/http/http_client.h"
#include "data/epg/epg_repository.h"
#include "data/logos/logo_catalog.h"
#include "home_world.h"
#include "support/http_server.h"
#include "support/screenshot_tool.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <QCoro/QCoroTask>

namespace solvane {
namespace {

// Two helpers make a logo image and a guide, and main serves both from a local HTTP server to a
// HomeWorld, opens the root QML on that world and saves a picture of the window. The steps depend
// on their order: the world takes its logo addresses from the server, the guide is built from the
// world's rows, and the guide is loaded before the view is made. The exit code is 2 when the
// options give nothing to run with, 1 when the picture cannot be saved and 0 otherwise.
QByteArray logoPng(int n) {
  QImage image(160, 90, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Steps of 47 degrees set neighbouring logos well apart in hue: logo 7 gets 329, and logo 8 gets
  // 376, which wraps to 16.
  p.setBrush(QColor::fromHsv((n * 47) % 360, 160, 230));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(30, 4, 100, 62), 14, 14);
  p.setPen(Qt::white);
  QFont f;
  f.setPixelSize(22);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(30, 4, 100, 62), Qt::AlignCenter, QStringLiteral("TV%1").arg(n));
  // Painting has to end before the image is saved below.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A programme running now on every channel of the sample, so the hero and
// the cards show what is on.
QByteArray sampleGuide(const std::vector<Channel> &rows) {
  // The time is turned to UTC first, because the offset written after it is fixed at +0000.
  auto at = [](const QDateTime &t) { return t.toUTC().toString("yyyyMMddHHmmss").toUtf8() + " +0000"; };
  const QDateTime now = QDateTime::currentDateTimeUtc();
  static const char *const titles[] = {"Morning News", "Match of the Day", "Top 40",        "Cartoon Hour",
                                       "The Big Film", "Ocean Life",       "Evening Report"};
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The id is what ties a programme to its channel, so both elements of one row must use the
    // same one.
    const QByteArray id = "guide" + QByteArray::number(static_cast<qulonglong>(i));
    xml += "<channel id=\"" + id + "\"><display-name>" + rows[i].name().toString().toUtf8() +
           "</display-name></channel>";
    // From 20 minutes ago to 30 minutes ahead, so each programme is 40% through when the guide is
    // built. Titles repeat after seven: row 7 has the title of row 0.
    xml += "<programme start=\"" + at(now.addSecs(-1200)) + "\" stop=\"" + at(now.addSecs(1800)) +
           "\" channel=\"" + id + "\"><title>" + titles[i % 7] + "</title></programme>";
  }
  return xml + "</tv>";
}

}  // namespace
}  // namespace solvane

int main(int argc, char **argv) {
  using namespace solvane;
  namespace shot = test::screenshot;
  const auto application = shot::startApplication(argc, argv);
  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  parser.addOption({"empty", "A profile without sources."});
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  test::HttpServer server;
  for (int i = 0; i < 40; ++i) {
    server.route(QStringLiteral("/logo/%1.png").arg(i).toUtf8(),
                 test::Reply{.body = logoPng(i), .headers = {{"Content-Type", "image/png"}}});
  }
  test::HomeWorldOptions worldOptions;
  worldOptions.empty = parser.isSet("empty");
  if (worldOptions.empty) worldOptions.favorites = worldOptions.history = 0;
  worldOptions.logoOf = [&server](int i) {
    // Every third channel, 2, 5, 8 and so on, has no logo, so the picture also shows cards without
    // one. The rest share the 40 routes above: channel 43 uses logo 3, as channel 3 does.
    return i % 3 == 2 ? QString() : server.url(QStringLiteral("/logo/%1.png").arg(i % 40)).toString();
  };
  test::HomeWorld world(worldOptions, options->lang);

  if (!worldOptions.empty) {
    server.route("/guide.xml", test::Reply{.body = sampleGuide(world.rows())});
    EpgRepository guide(world.db(), createHttpClient(), world.folder());
    // Waits in a nested event loop until the refresh ends, since the preferences below need its
    // result. A failed load only warns, and the picture is still made.
    const EpgRefreshResult loaded =
        QCoro::waitFor(guide.refresh({server.url(QStringLiteral("/guide.xml")).toString()}));
    if (!loaded.failed.isEmpty()) qWarning("the sample guide did not load");
    (void)world.prefs()->setStringList(QStringLiteral("epgManualUrls"), loaded.ok);
    (void)world.prefs()->setInt(QStringLiteral("epgLastRefresh"), QDateTime::currentMSecsSinceEpoch());
  }
  world.scope().flush();

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(options->size);
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The engine takes ownership of the provider. It is registered before the source is set, so that
  // logo images asked for during loading find it.
  view.engine()->addImageProvider(
      QStringLiteral("logo"),
      new LogoImageProvider(std::make_shared<ImageCache>(kImageCacheCount, kImageCacheBytes),
                            world.folder() + QStringLiteral("/logos")));
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  view.show();
  shot::settle(500);
  auto *home = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("homeScreen"));
  // A child context keeps the name home out of the root context that the app's own QML uses.
  QQmlContext context(view.engine()->rootContext());
  context.setContextProperty(QStringLiteral("home"), home);
  // A failing script still leaves a picture of the tab.
  (void)shot::runSetup(&context, home, options->setup);
  // A longer wait than the first, because the script may have set off changes that take time to
  // show.
  shot::settle(2500);
  return shot::grabTo(view, options->out) ? 0 : 1;
}

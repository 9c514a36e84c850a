// Draws the channels tab over a few thousand sample channels whose logos come
// from a loopback server (some of them broken):
//   solvane_channels_screenshots --lang he --size 1280x720 --setup "<js>" --out file.png
// In the script `tab` is the channels tab.

#include "app/app_main.h"
#include "app/images/image_cache.h"
#include "app/images/logo_image_provider.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/epg/epg_repository.h"
#include "data/logos/logo_catalog.h"
#include "domain/graph/channel_providers.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/http_server.h"
#include "support/screenshot_tool.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

namespace solvane {
namespace {

// Builds a repeatable set of channels, logos and programmes, serves the logos and the guide from a
// loopback server, and photographs the channels tab of the real application. The rows and their
// health records are merged into one list that replaces the channel providers, while the guide
// takes the longer way: it is served as XML, loaded into the database by a repository, and read
// from that same database by the application. Server, guide, scope and locks are all prepared
// before the window loads. The setup script runs last, once the tab exists, and the picture
// follows it.
QByteArray logoPng(int n) {
  QImage image(160, 90, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor::fromHsv((n * 47) % 360, 160, 230));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(45, 0, 70, 70));
  p.setPen(Qt::white);
  QFont f;
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(0, 66, 160, 24), Qt::AlignCenter, QStringLiteral("TV%1").arg(n));
  // The painter has to let go of the image before it is saved.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Health is keyed by the row's URL string, which is what ties a record to its row when the two are
// merged.
struct Sample {
  std::vector<Channel> rows;
  HealthByUrl health;
};

// Each field walks its own table by the row number, so the combinations vary but stay the same on
// every run. Row 17, for example, becomes "i24 News 2" in group "Undefined", country "us", with no
// language, a broken logo address, a height of 1080 and status "ok".
Sample sample(const test::HttpServer &server) {
  static const char *const names[] = {"Kan",        "Reshet",    "Keshet",    "i24 News",   "Nova",
                                      "Sport 5",    "Music One", "Toons",     "Cinema",     "Docu",
                                      "Al Jazeera", "Pervyi",    "France 24", "Weather Now"};
  static const char *const groups[] = {"News",        "Sports", "Music;Entertainment", "Kids", "Movies",
                                       "Documentary", "News",   "Undefined",           "",     "Religious"};
  static const char *const countries[] = {"il", "us", "fr", "ru", "gb", "de", "", "tr"};
  static const char *const languages[] = {"heb", "eng", "fra", "rus", "ara", "", "deu", "tur"};
  static const std::int64_t heights[] = {2160, 1080, 720, 576, 0, 1080, 720, 480};
  Sample s;
  for (int i = 0; i < 3000; ++i) {
    Channel row;
    row.id = i + 1;
    row.sourceId = 1;
    row.position = i;
    row.setName(QStringLiteral("%1 %2").arg(QString::fromUtf8(names[i % 14])).arg(i / 14 + 1));
    row.setUrl(QStringLiteral("http://127.0.0.1/stream/%1.m3u8").arg(i));
    // An empty table entry leaves the field unset instead of storing an empty string; country and
    // language below follow the same rule.
    if (groups[i % 10][0] != '\0') row.groupTitle = QString::fromUtf8(groups[i % 10]);
    if (countries[i % 8][0] != '\0') row.country = QString::fromUtf8(countries[i % 8]);
    // Dividing by 3 keeps the language from moving in step with the country, since both tables
    // have eight entries.
    if (languages[(i / 3) % 8][0] != '\0') row.language = QString::fromUtf8(languages[(i / 3) % 8]);
    // A quarter of the rows fall in each case: a logo the server has, a path with no route, an ftp
    // address, and no logo. The first case only meets multiples of 4, so i % 40 yields ten
    // different pictures, 0 to 36.
    switch (i % 4) {
      case 0: row.setLogo(server.url(QStringLiteral("/logo/%1.png").arg(i % 40)).toString()); break;
      case 1: row.setLogo(server.url(QStringLiteral("/broken/%1.png").arg(i)).toString()); break;
      case 2: row.setLogo(QStringLiteral("ftp://example.invalid/logo.png")); break;
      default: break;
    }
    StreamHealthData h;
    h.url = row.url().toString();
    h.status = i % 9 == 4 ? QStringLiteral("slow") : QStringLiteral("ok");
    // A zero in the table means the height is left unknown, as for row 4.
    if (heights[i % 8] > 0) h.height = heights[i % 8];
    s.health.insert(row.url().toString(), h);
    // Moved only here, after the last use of its URL above.
    s.rows.push_back(std::move(row));
  }
  return s;
}

// A guide for the first channels of the sample: a programme running now and
// the next one, so the cards show what is on.
QByteArray sampleGuide(const std::vector<Channel> &rows) {
  // XMLTV time: digits followed by an offset. The conversion to UTC is what makes the fixed +0000
  // true.
  auto at = [](const QDateTime &t) { return t.toUTC().toString("yyyyMMddHHmmss").toUtf8() + " +0000"; };
  // Read once, so the programmes of all channels share the same edges and the second starts
  // exactly where the first stops.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  static const char *const titles[] = {"Morning News", "Match of the Day", "Top 40",        "Cartoon Hour",
                                       "The Big Film", "Ocean Life",       "Evening Report"};
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>";
  // Names and titles go into the XML unescaped, which holds while the sample tables contain no &
  // or <. The sample rows have no tvgId, so the display name is what the guide has in common with
  // them.
  for (std::size_t i = 0; i < 200 && i < rows.size(); ++i) {
    const QByteArray id = "guide" + QByteArray::number(static_cast<qulonglong>(i));
    xml += "<channel id=\"" + id + "\"><display-name>" + rows[i].name().toString().toUtf8() +
           "</display-name></channel>";
    // Began 20 minutes ago and ends in 30, so it is 40 percent through; "Later" then fills the
    // following hour.
    xml += "<programme start=\"" + at(now.addSecs(-1200)) + "\" stop=\"" + at(now.addSecs(1800)) +
           "\" channel=\"" + id + "\"><title>" + titles[i % 7] + "</title></programme>";
    xml += "<programme start=\"" + at(now.addSecs(1800)) + "\" stop=\"" + at(now.addSecs(5400)) +
           "\" channel=\"" + id + "\"><title>Later</title></programme>";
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
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  test::HttpServer server;
  for (int i = 0; i < 40; ++i) {
    server.route(QStringLiteral("/logo/%1.png").arg(i).toUtf8(),
                 test::Reply{.body = logoPng(i), .headers = {{"Content-Type", "image/png"}}});
  }

  QTemporaryDir dir;
  // Needs the server first, because the logo addresses are built from its URL.
  const Sample s = sample(server);
  // The same list overrides both channel providers below, so the tab shows exactly these channels.
  const auto merged = AsyncValue<MergedChannelList>::data(mergeChannels(s.rows, s.health));
  auto prefs = PreferenceStore::load(dir.filePath("preferences.json"));
  auto db = std::make_shared<AppDatabase>(dir.filePath("tovin.sqlite"));
  server.route("/guide.xml", test::Reply{.body = sampleGuide(s.rows)});
  // Shares its database with the scope below, which is how the loaded programmes reach the
  // application.
  EpgRepository guide(db, createHttpClient(), dir.path());
  // Loaded before the window opens, as a refresh leaves it.
  const EpgRefreshResult loaded =
      QCoro::waitFor(guide.refresh({server.url(QStringLiteral("/guide.xml")).toString()}));
  // A guide that fails to load only costs the programme lines on the cards; the picture is still
  // made.
  if (!loaded.failed.isEmpty()) qWarning("the sample guide did not load");
  // The start-up job's guide refresh then keeps it: it is fresh and listed.
  (void)prefs->setStringList(QStringLiteral("epgManualUrls"), loaded.ok);
  (void)prefs->setInt(QStringLiteral("epgLastRefresh"), QDateTime::currentMSecsSinceEpoch());
  ProviderScope scope({
      databaseProvider.overrideWithValue(db),
      logoCatalogProvider.overrideWithValue(std::shared_ptr<LogoCatalog>()),
      prefsProvider.overrideWithValue(prefs),
      deviceIsTvProvider.overrideWithValue(false),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
      mergedChannelsProvider.overrideWithValue(merged),
      channelsProvider.overrideWithValue(merged),
  });
  ProviderScope::setRoot(&scope);
  (void)scope.notifier(localeProvider).set(options->lang);
  // A PIN with two locked channels and a locked group, for the lock marks.
  QCoro::waitFor(scope.notifier(parentalProvider).setPin(QStringLiteral("1234")));
  QCoro::waitFor(scope.notifier(parentalProvider).setChannelLocked((*merged.value())[1]->key, true));
  QCoro::waitFor(scope.notifier(parentalProvider).setGroupLocked(QStringLiteral("Religious"), true));
  scope.flush();

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(options->size);
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Registered before the source is set, so logo requests find it from the first card on. The
  // engine takes ownership of the provider, and its folder lies in the temporary directory, so no
  // logos remain from an earlier run.
  view.engine()->addImageProvider(
      QStringLiteral("logo"),
      new LogoImageProvider(std::make_shared<ImageCache>(kImageCacheCount, kImageCacheBytes),
                            dir.filePath("logos")));
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  view.show();
  shot::settle(300);
  QObject *shell = view.rootObject()->findChild<QObject *>(QStringLiteral("rootShell"));
  QObject *controller = shell->property("controller").value<QObject *>();
  // Switches to the channels tab; the wait after it gives the tab time to be built before it is
  // looked up by name.
  QMetaObject::invokeMethod(controller, "goTo", Q_ARG(int, 1));
  shot::settle(300);
  auto *tab = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("channelsScreen"));
  // A child of the root context, so the script sees `tab` besides the application's own names.
  // Being declared after the view, it is destroyed before the engine it belongs to.
  QQmlContext context(view.engine()->rootContext());
  context.setContextProperty(QStringLiteral("tab"), tab);
  // A failing script still leaves a picture of the tab.
  (void)shot::runSetup(&context, tab, options->setup);
  // Longer than the earlier waits, since logos arrive over HTTP and the script may have brought
  // new cards into sight.
  shot::settle(2500);
  return shot::grabTo(view, options->out) ? 0 : 1;
}

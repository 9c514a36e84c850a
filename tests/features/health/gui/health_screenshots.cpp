// Draws the channel check screens over sample sources:
//   solvane_health_screenshots --lang he --size 1280x720 --world full --page health --scan 17 --out file.png
// --world: good (every link works), full (some slow, dead, blocked or never
// checked, with stored summaries), waiting (nothing checked yet) or none
// (every link dead). --page: channels (the tab), health or hidden. --scan N:
// a scan of every link runs, N of its checks answered. In the --setup script
// `tab` is the channels tab and `page` the page shown.

#include "core/detach.h"
#include "data/sources/source_repository.h"
#include "domain/settings/preference_keys.h"
#include "features/health/gui/health_world.h"
#include "support/screenshot_tool.h"
#include "support/wait.h"

#include <QQmlContext>

#include <QCoro/QCoroTask>

namespace solvane {
namespace {

// Renders one picture of the channel check screens from made-up data. The seeding step writes
// sources, channels, stored link statuses and summaries into a fresh profile before the window
// exists, so the screens load them as if left by earlier runs. The main function then opens the
// window, walks to the wanted page, optionally starts a scan whose answers it hands out by count,
// runs the setup script and grabs the window. Event-loop pauses between those steps let pages and
// providers catch up.
const char *const kNames[] = {"Kan 11",    "Reshet 13", "Channel 14", "i24 News", "Sport 5",    "Music 24",
                              "Kids Club", "Docu Plus", "Cinema One", "Weather",  "Nature HD",  "Travel",
                              "Comedy",    "Retro TV",  "Cooking",    "Science",  "History",    "Arabic News",
                              "Pervyi",    "France 24", "DW",         "Euronews", "Al Jazeera", "Bloomberg"};

// The status of sample channel i in each world.
const char *statusOf(const QString &world, int i) {
  // Null means never checked: seeding then writes no health row for that link.
  if (world == u"waiting"_qs) return nullptr;
  if (world == u"none"_qs) return "dead";
  if (world == u"good"_qs) return "ok";
  // Repeats every ten channels and also serves any world name not matched above. Channel 16 takes
  // entry 6, geo_blocked; channel 18 takes entry 8, null, and stays unchecked.
  static const char *const mix[] = {"ok", "ok",          "dead", "ok",    "slow",
                                    "ok", "geo_blocked", "ok",   nullptr, "dead"};
  return mix[i % 10];
}

void seed(test::HealthWorld &world, const QString &kind) {
  AppDatabase &db = *world.db;
  const auto add = [&](const QString &name, std::optional<QString> catalogId, bool enabled) {
    // The name's length is what tells the list addresses apart: "My playlist" gives 11.m3u and
    // "Old list" 8.m3u. A new source needs a name of another length to get its own address.
    return test::await(db.addSource(
        SourcesCompanion::insert(name, OptText(QStringLiteral("http://127.0.0.1:9/%1.m3u").arg(name.size())),
                                 enabled, 24, OptTime(QDateTime::currentDateTime()), OptText(catalogId))));
  };
  const std::int64_t mine = add(QStringLiteral("My playlist"), std::nullopt, true);
  const std::int64_t library = add(QStringLiteral("freetv-israel"), QStringLiteral("freetv-israel"), true);
  const std::int64_t off = add(QStringLiteral("Old list"), std::nullopt, false);
  const std::int64_t replacements = add(QStringLiteral("tovin-replacements"), kReplacementsCatalogId, true);
  std::vector<StreamHealthCompanion> health;
  const QDateTime checked = QDateTime::currentDateTime().addSecs(-3600);
  // The number i picks a channel's name, link and status together, so two sources filled over the
  // same range hold channels of the same names under different links.
  const auto fill = [&](std::int64_t source, int from, int count, const QString &prefix) {
    std::vector<ChannelsCompanion> rows;
    for (int i = from; i < from + count; ++i) {
      const QString url = QStringLiteral("http://127.0.0.1:9/%1/%2.m3u8").arg(prefix).arg(i);
      auto row =
          ChannelsCompanion::insert(source, i, QString::fromLatin1(kNames[i % std::size(kNames)]), url);
      rows.push_back(std::move(row));
      if (const char *status = statusOf(kind, i))
        health.push_back(StreamHealthCompanion::insert(url, QString::fromLatin1(status), checked,
                                                       std::int64_t{180 + 40 * (i % 7)}, 1280, 720));
    }
    test::await(db.replaceChannels(source, rows));
  };
  fill(mine, 0, 16, QStringLiteral("mine"));
  // Numbers 16 to 23 take the last eight names, so the library shares no name with the playlist's
  // 0 to 15.
  fill(library, 16, 8, QStringLiteral("lib"));
  fill(off, 0, 4, QStringLiteral("off"));
  // Numbers 2 to 4 repeat three of the playlist's names, giving those channels a second link.
  if (kind == u"full"_qs) fill(replacements, 2, 3, QStringLiteral("alt"));
  if (!health.empty()) test::await(db.saveHealth(health));

  if (kind == u"full"_qs || kind == u"good"_qs) {
    // Written by hand, not counted from the rows. The 27 is the enabled links, 16 + 8 + 3, and the
    // good world has 24 without the replacements; a changed fill needs these changed too.
    ScanSummary summary{
        .finishedAt = checked, .checked = 27, .working = 21, .broken = 6, .stoppedWorking = 2, .cameBack = 1};
    if (kind == u"good"_qs) summary = {.finishedAt = checked, .checked = 24, .working = 24};
    world.prefs->setString(QString::fromLatin1(prefkeys::kLastScanSummary), summary.toJson())
        .waitForFinished();
  }
  if (kind == u"full"_qs) {
    const ReplacementSummary last{.at = checked, .searched = 5, .found = 12, .revived = 3};
    world.prefs->setString(QString::fromLatin1(prefkeys::kReplacementLast), last.toJson()).waitForFinished();
  }
}

}  // namespace
}  // namespace solvane

int main(int argc, char **argv) {
  using namespace solvane;
  namespace shot = test::screenshot;
  const auto application = shot::startApplication(argc, argv);
  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  parser.addOption({"world", "good, full, waiting or none.", "kind", "full"});
  parser.addOption({"page", "channels, health or hidden.", "page", "channels"});
  parser.addOption({"scan", "A scan runs with this many checks answered.", "count"});
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  // Stays 1 unless the grab succeeds; bad options have already returned 2.
  int status = 1;
  {
    test::HealthWorld world;
    seed(world, parser.value("world"));
    // Set before any scan starts, since an unheld check is answered at once and the scan could not
    // be caught halfway.
    world.checker->hold = true;
    world.checker->verdict = [](const QString &url) {
      return url.endsWith(QLatin1String("3.m3u8")) ? HealthStatus::dead : HealthStatus::ok;
    };
    world.show(options->lang, options->size);
    shot::settle(400);
    QQuickItem *page = world.channelsTab();
    const QString wanted = parser.value("page");
    if (wanted != u"channels"_qs) {
      QMetaObject::invokeMethod(world.item("channelCheckButton"), "clicked");
      shot::settle(600);
      page = world.shown("healthScreen");
      if (wanted == u"hidden"_qs && page) {
        // The hidden page is opened from the health page, so that one has to be up first.
        QMetaObject::invokeMethod(page, "openHidden");
        shot::settle(600);
        page = world.shown("hiddenChannelsScreen");
      }
    }
    if (parser.isSet("scan")) {
      detach(world.scans().start(true));
      // Releasing answers only checks already waiting: asked for 17 with 10 held, it answers 10.
      // This pause lets the scan hand its checks over first.
      shot::settle(200);
      world.checker->release(static_cast<std::size_t>(parser.value("scan").toInt()));
    }
    QQmlContext context(world.view->engine()->rootContext());
    context.setContextProperty(QStringLiteral("tab"), world.channelsTab());
    context.setContextProperty(QStringLiteral("page"), page);
    (void)shot::runSetup(&context, page ? page : world.channelsTab(), options->setup);
    shot::settle(1200);
    status = shot::grabTo(*world.view, options->out) ? 0 : 1;
    // Nothing left waiting when the window goes.
    world.scans().stop();
    // Cleared before the release, so a check that still starts during the last pause is answered
    // at once instead of being held.
    world.checker->hold = false;
    world.checker->release(world.checker->held.size());
    shot::settle(300);
  }
  return status;
}

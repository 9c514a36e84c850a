// Draws the guide tab over a sample guide of 40 channels around now:
//   solvane_guide_screenshots --lang he --size 1280x720 --setup "<js>" --out file.png
// In the script `guide` is the guide tab. --empty stores no guide; --notice
// raises a reminder's notice.

#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/guide_data.h"
#include "domain/guide/reminders.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
#include "domain/settings/settings.h"
#include "support/screenshot_tool.h"
#include "support/wait.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

namespace solvane {
namespace {

// The one source every sample row belongs to: each channel and programme below is made with it,
// and replaceEpgSource gets it as the source they are stored under, so the three uses must agree.
const QString kGuideUrl = QStringLiteral("http://127.0.0.1/guide.xml");

// Channel i carries the guide id "ch" plus i, which is the id storeGuide gives its programmes.
// Both loops run to 40, so every channel has a guide; change the count or the id pattern in both
// places.
MergedChannelList sampleChannels() {
  static const char *const names[] = {"Kan 11",  "Reshet 13", "Keshet 12",   "i24 News",
                                      "Sport 5", "Music One", "Toons",       "Cinema",
                                      "Docu",    "France 24", "Weather Now", "Pervyi"};
  MergedChannelList out;
  for (int i = 0; i < 40; ++i) {
    auto row = std::make_shared<Channel>();
    row->id = i + 1;
    row->sourceId = 1;
    row->position = i;
    // The twelve names repeat with a number from the second round on: i = 0 is "Kan 11", i = 12 is
    // "Kan 11 2" and i = 39 is "i24 News 4".
    row->setName(QStringLiteral("%1%2").arg(QString::fromUtf8(names[i % 12]),
                                            i < 12 ? QString() : QStringLiteral(" %1").arg(i / 12 + 1)));
    row->setUrl(QStringLiteral("http://127.0.0.1/stream/%1.m3u8").arg(i));
    row->setTvgId(QStringLiteral("ch%1").arg(i));
    // Every third channel offers catch-up, so the picture holds rows with and without it.
    if (i % 3 == 0) {
      row->catchupType = QStringLiteral("shift");
      row->catchupDays = 2;
    }
    auto m = std::make_shared<MergedChannel>();
    m->key = QStringLiteral("key%1").arg(i);
    m->name = row->name().toString();
    m->links.push_back(StreamLink{row, nullptr});
    out.push_back(m);
  }
  return out;
}

// Fills each channel without gaps from around yesterday's midnight for four days, so the grid has
// programmes on both sides of now.
void storeGuide(AppDatabase &db, const QDateTime &now) {
  static const char *const titles[] = {"Morning News", "Match of the Day", "Top 40",         "Cartoon Hour",
                                       "The Big Film", "Ocean Life",       "Evening Report", "Weather",
                                       "Late Show",    "Talk of the Town"};
  static const int minutes[] = {30, 45, 60, 90, 120, 25, 50};
  std::vector<EpgChannelsCompanion> channels;
  std::vector<EpgProgramsCompanion> programmes;
  const QDateTime from = QDateTime(now.date().addDays(-1), QTime(0, 0));
  for (int c = 0; c < 40; ++c) {
    const QString id = QStringLiteral("ch%1").arg(c);
    channels.push_back(EpgChannelsCompanion::insert(id, QStringLiteral("Guide %1").arg(c), kGuideUrl));
    // Staggers the rows by quarter hours so their blocks don't line up: channel 4 begins at 23:00,
    // an hour before the midnight the others are counted from.
    QDateTime t = from.addSecs((c % 5) * -900);
    // Only the start is tested, so the last programme may run past the fourth day.
    for (int k = 0; t < from.addDays(4); ++k) {
      // Adding c shifts the cycle of lengths per channel: channel 0 begins with 30, 45, 60
      // minutes, channel 1 with 45, 60, 90.
      const int length = minutes[(c + k) % 7];
      EpgProgramsCompanion p = EpgProgramsCompanion::insert(
          id, t, t.addSecs(length * 60), QString::fromUtf8(titles[(c * 3 + k) % 10]), kGuideUrl);
      // Only even k get here, so the episode numbers are odd: k = 0 gives 1, k = 18 gives 19, and
      // k = 20 starts at 1 again.
      if (k % 2 == 0) p.subTitle = OptText(QStringLiteral("Episode %1").arg(k % 20 + 1));
      if (k % 3 == 0) {
        p.description = OptText(QStringLiteral(
            "The day's stories, with guests in the studio and reports from around the country."));
      }
      programmes.push_back(std::move(p));
      // The next programme starts exactly where this one ends.
      t = t.addSecs(length * 60);
    }
  }
  // Waits for the write, since main queries these programmes straight afterwards.
  test::await(db.replaceEpgSource(kGuideUrl, std::move(channels), std::move(programmes)));
}

}  // namespace
}  // namespace solvane

int main(int argc, char **argv) {
  using namespace solvane;
  namespace shot = test::screenshot;
  const auto application = shot::startApplication(argc, argv);
  QCommandLineParser parser;
  shot::addCommonOptions(parser);
  parser.addOption(QCommandLineOption(QStringLiteral("empty"), QStringLiteral("Store no guide.")));
  parser.addOption(QCommandLineOption(QStringLiteral("notice"), QStringLiteral("Show a reminder's notice.")));
  const auto options = shot::parseCommon(parser, *application);
  if (!options) return 2;

  // Declared before the preferences and the database whose files it holds, so it is destroyed
  // after these locals.
  QTemporaryDir dir;
  auto prefs = PreferenceStore::load(dir.filePath("preferences.json"));
  // A fresh refresh, so the start-up job does not fetch a guide.
  (void)prefs->setInt(QStringLiteral("epgLastRefresh"), QDateTime::currentMSecsSinceEpoch());
  auto db = std::make_shared<AppDatabase>(dir.filePath("tovin.sqlite"));
  const MergedChannelList channels = sampleChannels();
  // Read once, so the stored guide and the reminders are laid out around the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  if (!parser.isSet(QStringLiteral("empty"))) {
    storeGuide(*db, now);
    // Two reminders on programmes still to come.
    const std::vector<EpgProgram> later = test::await(
        db->programsBetween(now.addSecs(3600), now.addSecs(4 * 3600), QList<QString>{"ch0", "ch2"}));
    for (const EpgProgram &p : later) {
      // Leaves out a programme already running, or just starting, at the beginning of the window.
      if (p.start <= now.addSecs(3600)) continue;
      // The position in the list equals the number in the guide id, so "ch2" is channels[2].
      const MergedChannel &c = *channels[p.channelId == QStringLiteral("ch0") ? 0 : 2];
      test::await(db->addReminder(RemindersCompanion::insert(c.key, c.name, p.channelId, p.title, p.start)));
      if (p.channelId == QStringLiteral("ch2")) break;
    }
  }
  const auto merged = AsyncValue<MergedChannelList>::data(channels);
  ProviderScope scope({
      databaseProvider.overrideWithValue(db),
      logoCatalogProvider.overrideWithValue(std::shared_ptr<LogoCatalog>()),
      prefsProvider.overrideWithValue(prefs),
      deviceIsTvProvider.overrideWithValue(false),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::vector<Source>{})),
      mergedChannelsProvider.overrideWithValue(merged),
      channelsProvider.overrideWithValue(merged),
      maxCatchupDaysProvider.overrideWith([](Ref &) -> QCoro::Task<int> { co_return 1; }),
  });
  // The scope is the root and has its language before the view loads the application. It is also
  // declared before the view, so it outlives it.
  ProviderScope::setRoot(&scope);
  (void)scope.notifier(localeProvider).set(options->lang);
  scope.flush();

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(options->size);
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Solvane/app/TovinApp.qml")));
  view.show();
  shot::settle(300);
  QObject *shell = view.rootObject()->findChild<QObject *>(QStringLiteral("rootShell"));
  QObject *controller = shell->property("controller").value<QObject *>();
  // Destination 2 is the guide; guideScreen is looked up only after this switch has settled.
  QMetaObject::invokeMethod(controller, "goTo", Q_ARG(int, 2));
  shot::settle(800);
  if (parser.isSet(QStringLiteral("notice"))) {
    // Built from the scope's localizations, so the notice follows --lang, with two minutes left.
    const auto [title, body] = reminderNoticeTexts(*scope.read(localizationsProvider),
                                                   QStringLiteral("The Big Film"), channels[0]->name, 2);
    scope.notifier(reminderNoticesProvider).show(ReminderNotice{1, channels[0]->key, title, body});
  }
  auto *guide = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("guideScreen"));
  // A child of the root context, so the script can also use the names set there.
  QQmlContext context(view.engine()->rootContext());
  context.setContextProperty(QStringLiteral("guide"), guide);
  (void)shot::runSetup(&context, guide, options->setup);
  // Gives what the script started time to finish before the picture is taken.
  shot::settle(1500);
  // Exit status 1 means the picture failed, 2 above that the options were not usable.
  return shot::grabTo(view, options->out) ? 0 : 1;
}

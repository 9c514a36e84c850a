/*
 * Runs the program's own entry in the test process, with its folders redirected to a temporary
 * home and its update manifest served by a local HTTP server. The fixture has to write the
 * preferences file and set the manifest address before appMain is called, because the test hands
 * the entry nothing but the view. The test then waits for providers in the root scope to exist or
 * settle and reads the database behind them. Last, it writes a channel list and a pending key and
 * follows them to the player page.
 */
#include "app/app_main.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "data/db/companions.h"
#include "data/sources/source_catalog.h"
#include "domain/channels/player_channels.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/guide_services.h"
#include "domain/providers/provider.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/startup/startup.h"
#include "domain/update/update_controller.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>

namespace solvane {
namespace {

// Every catalogue list that is on by default counts as handled and automatic
// checks are off, so the start-up job adds only lists that are off and
// downloads nothing (the replacement search would add its own source).
QStringList seedPreferences(const QString &file) {
  auto prefs = PreferenceStore::load(file);
  QStringList handled;
  QStringList added;
  // The `on` flag puts an id in exactly one list: for a (on), b (off) and c (off), handled becomes
  // [a] and the returned list [b, c].
  for (const CatalogSource &c : kSourceCatalog()) (c.on ? handled : added) << c.id;
  test::awaitBlocking(prefs->setStringList(QStringLiteral("seededCatalogIds"), handled));
  test::awaitBlocking(prefs->setBool(QStringLiteral("lifestyleListsOn"), true));
  test::awaitBlocking(prefs->setBool(QStringLiteral("autoScan"), false));
  // The program opens the same file later, so the writes must have reached it before this function
  // returns.
  prefs->waitForWrites();
  // Sorted because the test compares it with sorted ids from the database, where the row order
  // need not follow the catalogue.
  added.sort();
  return added;
}

class ShellProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString support = home_.file(QStringLiteral("support"));
    // These overrides are static state that outlives the fixture, so TearDown has to set them back
    // to empty.
    paths::overrideAppSupportDir(support);
    paths::overrideDocumentsDir(home_.file(QStringLiteral("documents")));
    AppLog::resetForTesting();
    ASSERT_TRUE(QDir().mkpath(support));
    server_.route("/latest.json",
                  test::Reply{.body = R"({"versionCode":27,"apks":{"windows":"http://127.0.0.1:9/s.exe"}})"});
    qputenv("SOLVANE_UPDATE_MANIFEST_URL", server_.url(QStringLiteral("/latest.json")).toString().toUtf8());
    offLists_ =
        seedPreferences(support + QStringLiteral("/") + QString::fromLatin1(PreferenceStore::kFileName));
  }
  void TearDown() override {
    paths::overrideAppSupportDir({});
    paths::overrideDocumentsDir({});
    AppLog::resetForTesting();
  }

  // Searches the tree under the root again on each call and gives null when no item has the name,
  // so it can be polled. The root object must already exist.
  QQuickItem *item(QQuickView &view, const char *name) {
    return view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
  }

  test::HttpServer server_;
  test::TempDir home_;
  QStringList offLists_;
};

TEST_F(ShellProgram, TheShellStartsTheJobChecksForUpdatesAndOpensAPendingChannel) {
  // With no list off by default, the comparison of catalogue ids below would match two empty lists
  // and prove nothing.
  ASSERT_FALSE(offLists_.isEmpty());
  QQuickView view;
  view.resize(1280, 720);
  test::await(appMain(view));
  view.show();
  ProviderScope *scope = ProviderScope::root();
  ASSERT_NE(scope, nullptr);

  // Nothing here reads the job: the shell starts it after its first build.
  ASSERT_TRUE(test::waitUntil([&] { return scope->exists(startupProvider); }));
  // Existence is proved before this call, since waiting on the provider could itself create it and
  // hide a shell that never started the job.
  const auto done = test::await(whenSettled(*scope, startupProvider));
  ASSERT_TRUE(done.hasValue()) << done.errorMessage().toStdString();
  const auto db = scope->read(databaseProvider);
  const std::vector<Source> sources = test::await(db->allSources());
  QStringList catalogIds;
  for (const Source &s : sources) {
    EXPECT_FALSE(s.enabled) << s.name.toStdString();
    // A source without a catalogue id adds an empty string, so it fails the comparison below
    // instead of being skipped.
    catalogIds << s.catalogId.value_or(QString());
  }
  catalogIds.sort();
  EXPECT_EQ(catalogIds, offLists_);

  // Asked before the reads below, which could create the controller themselves.
  ASSERT_TRUE(scope->exists(updateControllerProvider)) << "the shell checks for an update";
  EXPECT_TRUE(test::waitUntil([&] { return scope->read(updateControllerProvider)->upToDate; }));
  EXPECT_EQ(server_.requestsTo("/latest.json").size(), 1u);
  EXPECT_FALSE(scope->read(updateControllerProvider)->info.has_value());

  // A pending channel opens the player on it, with the whole merged list.
  const std::int64_t id = test::await(db->addSource(SourcesCompanion::insert(
      QStringLiteral("Local"), OptText(QStringLiteral("http://127.0.0.1:9/list.m3u")), true, 24,
      OptTime(QDateTime::currentDateTime()))));
  // The rows go straight into the database under the new source's id, so no playlist has to be
  // downloaded.
  std::vector<ChannelsCompanion> rows;
  for (const char *name : {"Alpha", "Bravo", "Charlie"}) {
    rows.push_back(
        ChannelsCompanion::insert(id, 0, QString::fromLatin1(name),
                                  QStringLiteral("http://127.0.0.1:9/%1.m3u8").arg(QLatin1String(name))));
  }
  test::await(db->replaceChannels(id, rows));
  MergedChannelList merged;
  // The merged list follows the database and may still be loading or incomplete, so it is polled
  // until all three names are in. The last value seen stays in `merged` for the checks below.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto value = scope->read(mergedChannelsProvider);
    if (value.hasValue()) merged = *value;
    return merged.size() == 3;
  }));
  // Taking the key from the list keeps the test independent of its format. The middle entry is
  // used so that an index stuck at the first or last place would fail.
  const QString key = merged[1]->key;
  scope->notifier(pendingChannelProvider).set(key);

  QQuickItem *player = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (player = item(view, "playerScreen")) != nullptr; }));
  const PlayerChannels channels = player->property("channels").value<PlayerChannels>();
  ASSERT_EQ(channels.count(), 3);
  const int index = player->property("index").toInt();
  ASSERT_EQ(index, 1);
  EXPECT_EQ(channels.at(index)->key, key);
  EXPECT_FALSE(scope->read(pendingChannelProvider)->has_value()) << "the pending key is cleared";

  QFile logFile(home_.file(QStringLiteral("support/tovin.log")));
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QString log = QString::fromUtf8(logFile.readAll());
  // Read after the player has opened, so a failure logged at any point up to then fails the test
  // even if no check above noticed it.
  for (const char *failure : {"startup failed", " ASYNC "}) {
    EXPECT_FALSE(log.contains(QLatin1String(failure))) << log.toStdString();
  }
}

}  // namespace
}  // namespace solvane

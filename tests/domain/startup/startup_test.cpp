// The start-up job over a real database and a loopback playlist server: due
// sources, the three refresh workers, the order of the services, a rerun
// after invalidation and a logged failure.
#include "domain/startup/startup.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "data/sources/source_catalog.h"
#include "data/sources/source_repository.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/guide_services.h"
#include "domain/health/scan_controller.h"
#include "domain/recordings/recording_service.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/sources/refreshing_sources.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPromise>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// Sets the fields the due check is tested on; the rest keep their defaults.
Source sourceAt(std::int64_t id, bool enabled, std::int64_t hours, std::optional<QDateTime> last) {
  Source s;
  s.id = id;
  s.enabled = enabled;
  s.refreshHours = hours;
  s.lastRefreshed = last;
  return s;
}

TEST(DueSources, WholeHoursSinceTheLastRefreshReachTheInterval) {
  // Taken once and passed in, so the ages below are exact however long the test takes.
  const QDateTime now = QDateTime::currentDateTime();
  const std::vector<Source> sources = {
      sourceAt(1, true, 24, now.addSecs(-(24 * 3600 - 60))),  // 23 h 59 min
      sourceAt(2, true, 24, now.addSecs(-24 * 3600)),
      sourceAt(3, true, 24, std::nullopt),
      sourceAt(4, false, 24, std::nullopt),
      sourceAt(5, true, 1, now.addSecs(3 * 3600)),  // the clock was set back
      sourceAt(6, true, 6, now.addSecs(-7 * 3600)),
  };
  // Source 1 has 23 whole hours of 24 and is not due, while source 2 has exactly 24 and is. Source
  // 3 was never refreshed, source 4 is disabled, source 5 has a negative age, and source 6 has 7
  // hours of 6. The ids keep the order of the input.
  EXPECT_EQ(dueSourceIds(sources, now), (std::vector<std::int64_t>{2, 3, 6}));
}

// What the services were asked, in order.
using Calls = std::shared_ptr<QStringList>;

// Notes the call, then stays suspended on the gate that TearDown() finishes. A job that awaited it
// would not settle within the test.
class FakeEpg final : public EpgController {
 public:
  FakeEpg(Calls calls, QFuture<void> gate) : calls_(std::move(calls)), gate_(std::move(gate)) {}
  QCoro::Task<void> autoRefresh() override {
    calls_->append("epg");
    co_await gate_;  // still running when the job ends: it is not awaited
  }

 private:
  Calls calls_;
  QFuture<void> gate_;
};
class FakeReminders final : public ReminderService {
 public:
  explicit FakeReminders(Calls calls) : calls_(std::move(calls)) {}
  QCoro::Task<void> init() override {
    calls_->append("reminders");
    co_return;
  }
  // The list is shared by all the fakes, so their entries form one sequence and show the order of
  // the calls.
  Calls calls_;
};
class FakeRecordings final : public RecordingService {
 public:
  explicit FakeRecordings(Calls calls) : calls_(std::move(calls)) {}
  QCoro::Task<void> init() override {
    calls_->append("recordings");
    co_return;
  }
  Calls calls_;
};
class FakeScan final : public ScanController {
 public:
  explicit FakeScan(Calls calls) : calls_(std::move(calls)) {}
  QCoro::Task<void> autoStart() override {
    calls_->append("scan");
    co_return;
  }
  Calls calls_;
};
class FakeReplacement final : public ReplacementController {
 public:
  explicit FakeReplacement(Calls calls) : calls_(std::move(calls)) {}
  QCoro::Task<void> autoRun() override {
    calls_->append("replacement");
    co_return;
  }
  Calls calls_;
};

// Holds exactly one channel, so a refreshed source ends with a channelCount of 1, which the tests
// use as the sign that its rows were stored.
QByteArray playlist(int n) {
  return "#EXTM3U\n#EXTINF:-1 tvg-logo=\"http://127.0.0.1/l.png\",Channel " + QByteArray::number(n) +
         "\nhttp://127.0.0.1/stream/" + QByteArray::number(n) + "\n";
}

class StartupJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Redirected before the log is reset, so that the log is written in the temporary home, where
    // the failure test looks for it.
    paths::overrideAppSupportDir(home.file("support"));
    AppLog::resetForTesting();
    db = std::make_shared<AppDatabase>(home.file("tovin.sqlite"));
    prefs = PreferenceStore::load(home.file("preferences.json"));
    // The catalogue was handled before, so only the test's sources exist.
    QStringList ids;
    for (const CatalogSource &c : kSourceCatalog()) ids << c.id;
    test::awaitBlocking(prefs->setStringList("seededCatalogIds", ids));
    test::awaitBlocking(prefs->setBool("lifestyleListsOn", true));
    // Started but not finished, so whatever awaits its future stays suspended until TearDown().
    gate.start();
  }
  void TearDown() override {
    // The gate opens while the scope still lives. The wait below has a condition that cannot hold,
    // so it lasts its full 50 ms and lets the suspended guide refresh end before the scope and
    // then the database go.
    gate.finish();
    test::waitUntil([] { return false; }, 50ms);
    scope.reset();
    db.reset();
    paths::overrideAppSupportDir({});
    AppLog::resetForTesting();
  }

  // Returns the new row's id, with which a test can find or change the source later. The address
  // points at the loopback server.
  std::int64_t addSource(const QString &path) {
    return test::await(db->addSource(SourcesCompanion::insert(path, OptText(server.url(path).toString()))));
  }

  // The source repository stays real unless a test overrides it, while the services are fakes.
  // Logos get a server of their own, so catalogue requests do not count among the playlist
  // requests and connections the tests check.
  void makeScope(std::vector<Override> extra = {}) {
    auto client = createHttpClient();
    std::vector<Override> overrides{
        databaseProvider.overrideWithValue(db),
        prefsProvider.overrideWithValue(prefs),
        logoCatalogProvider.overrideWithValue(std::make_shared<LogoCatalog>(client, logoHost.url(""))),
        epgControllerProvider.overrideWith(
            [c = calls, g = gate.future()] { return std::make_unique<FakeEpg>(c, g); }),
        reminderServiceProvider.overrideWithValue(
            std::shared_ptr<ReminderService>(std::make_shared<FakeReminders>(calls))),
        recordingServiceProvider.overrideWithValue(
            std::shared_ptr<RecordingService>(std::make_shared<FakeRecordings>(calls))),
        scanControllerProvider.overrideWith([c = calls] { return std::make_unique<FakeScan>(c); }),
        replacementControllerProvider.overrideWith(
            [c = calls] { return std::make_unique<FakeReplacement>(c); }),
    };
    for (auto &o : extra) overrides.push_back(std::move(o));
    scope = std::make_unique<ProviderScope>(std::move(overrides));
    // Keeps the largest size the set of refreshing sources reached, since the set is empty again
    // when the job ends.
    setSub = scope->listen(refreshingSourcesProvider, [this](const auto &, const auto &set) {
      maxRefreshing = std::max(maxRefreshing, static_cast<int>(set->size()));
    });
  }

  // Waits until the job has a value or an error. A failure comes back inside the result, so a test
  // can inspect it.
  AsyncValue<Unit> runJob() { return test::await(whenSettled(*scope, startupProvider), 60s); }

  test::TempDir home;
  test::HttpServer server, logoHost;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<PreferenceStore> prefs;
  std::unique_ptr<ProviderScope> scope;
  Subscription setSub;
  int maxRefreshing = 0;
  Calls calls = std::make_shared<QStringList>();
  QPromise<void> gate;
};

TEST_F(StartupJobTest, RefreshesEachDueSourceOnceThreeAtATimeThenStartsTheServices) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 10; ++i) {
    const QByteArray path = "/list" + QByteArray::number(i) + ".m3u";
    // One source fails in the middle of the run, to show that the job goes on to the others and
    // still ends with a value. The delay keeps requests open long enough to overlap.
    if (i == 4) {
      server.route(path, test::Reply{.status = 500, .delay = 100ms});
    } else {
      server.route(path, test::Reply{.body = playlist(i), .delay = 100ms});
    }
    ids.push_back(addSource(QString::fromLatin1(path)));
  }
  makeScope();

  ASSERT_TRUE(runJob().hasValue());

  for (int i = 0; i < 10; ++i) {
    // Holds for the failing source too: a 500 is not tried again within the same job.
    EXPECT_EQ(server.requestsTo("/list" + QByteArray::number(i) + ".m3u").size(), 1u) << i;
  }
  // The connections give only an upper limit. The set's peak of exactly 3 shows that the refreshes
  // really ran side by side.
  EXPECT_LE(server.maxOpenConnections(), 3);
  EXPECT_EQ(maxRefreshing, 3);
  EXPECT_TRUE(scope->read(refreshingSourcesProvider)->isEmpty());
  const auto sources = test::await(db->allSources());
  for (const Source &s : sources) {
    if (s.id == ids[4]) {
      EXPECT_EQ(s.lastError, QStringLiteral("http:500"));
    } else {
      EXPECT_EQ(s.channelCount, 1) << s.name.toStdString();
    }
  }
  // The guide comes first and is still held at the gate, yet the other four follow, so the job
  // does not wait for it.
  EXPECT_EQ(*calls, (QStringList{"epg", "reminders", "recordings", "scan", "replacement"}));
}

TEST_F(StartupJobTest, RunsAgainAfterInvalidationForTheSourcesDueThen) {
  server.route("/a.m3u", test::Reply{.body = playlist(1)});
  server.route("/b.m3u", test::Reply{.body = playlist(2)});
  const auto a = addSource("/a.m3u");
  addSource("/b.m3u");
  makeScope();
  ASSERT_TRUE(runJob().hasValue());

  SourcesCompanion again;
  // An empty time makes the first source due again, as for one never refreshed. The second was
  // refreshed a moment ago and is not due, so it stays at one request.
  again.lastRefreshed = OptTime();
  test::await(db->updateSource(a, again));
  scope->invalidate(startupProvider);
  ASSERT_TRUE(runJob().hasValue());

  EXPECT_EQ(server.requestsTo("/a.m3u").size(), 2u);
  EXPECT_EQ(server.requestsTo("/b.m3u").size(), 1u);
  // The scan is asked by each run of the job, unlike the three services below.
  EXPECT_EQ(calls->count("scan"), 2);
  // The services run on from the first job: none is started twice.
  EXPECT_EQ(calls->count("epg"), 1);
  EXPECT_EQ(calls->count("reminders"), 1);
  EXPECT_EQ(calls->count("recordings"), 1);
}

// A closed window's scope can end while its start-up refreshes are out: they
// finish and store their rows without touching the scope, and no further
// source is started.
TEST_F(StartupJobTest, AScopeThatEndsDuringTheRefreshesIsTouchedNoMore) {
  // One source more than there are workers, so the fourth is still waiting when the scope ends.
  for (int i = 0; i < 4; ++i) {
    const QByteArray path = "/list" + QByteArray::number(i) + ".m3u";
    server.route(path, test::Reply{.body = playlist(i), .delay = 300ms});
    addSource(QString::fromLatin1(path));
  }
  makeScope();
  (void)scope->read(startupProvider);
  // The scope may end only once all three requests have arrived; the 300 ms delay leaves their
  // replies outstanding at that point.
  ASSERT_TRUE(test::waitFor("three refreshes out", [&] { return server.requests().size() == 3; }));
  scope.reset();

  ASSERT_TRUE(test::waitFor("their rows stored", [&] {
    int stored = 0;
    // Adds one for each source whose single channel is stored. The database is the test's own and
    // outlives the scope, so it can still be read.
    for (const Source &s : test::await(db->allSources())) stored += s.channelCount == 1;
    return stored == 3;
  }));
  // The stores' own deliveries, queued before the read above ended.
  QCoreApplication::processEvents();
  // Still three: the end of a refresh did not make its worker take the fourth source.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(StartupJobTest, AnEarlyFailureEndsTheJobAndIsLogged) {
  // The repository throws as it is built, so the job fails before it reaches a service and the
  // list of calls stays empty.
  makeScope({sourceRepositoryProvider.overrideWith(
      [](Ref &) -> std::shared_ptr<SourceRepository> { throw std::runtime_error("no repository"); })});
  const AsyncValue<Unit> result = runJob();
  ASSERT_TRUE(result.hasError());
  EXPECT_EQ(result.errorMessage(), "no repository");
  EXPECT_TRUE(calls->isEmpty());
  const QString logFile = home.file("support/tovin.log");
  // The file is opened anew on each try, and one that does not exist yet counts as not ready. The
  // line break in the expected text makes sure the message ends there.
  EXPECT_TRUE(test::waitUntil([&] {
    QFile f(logFile);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(" startup failed: no repository\n");
  }));
}

}  // namespace
}  // namespace solvane

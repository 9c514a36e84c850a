/*
 * Runs the scan and replacement controllers against a real database and preference store, with the
 * network parts replaced by fakes. A scan picks links from the database, asks the checker about
 * them, and publishes progress and a summary; a replacement run asks the finder for new links and
 * has the finds checked by a targeted scan. The fakes record what was asked and can hold back an
 * answer, which lets the tests look at a run halfway. The fixture builds its scope on first use,
 * so preferences, finder and channels have to be set before a controller is touched.
 */
#include "domain/health/scan_controller.h"

#include "core/network/unmetered_network.h"
#include "data/db/app_database.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/epg_controller.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"

#include <QCoro/QCoroTimer>
#include <QPromise>

#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace solvane {
namespace {

M3uEntry entry(const QString &name, const QString &url) {
  M3uEntry e;
  e.setName(name);
  e.setUrl(url);
  return e;
}

// Answers checks from a script instead of the network. Normally the verdict is ready at once; with
// hold set, the check stays open until releaseOne(), which lets a test stop time in the middle of
// a scan.
class ScriptedChecker : public StreamChecker {
 public:
  ScriptedChecker() : StreamChecker(nullptr) {}
  QFuture<CheckResult> check(const QString &url, const TextHeaders &) override {
    // Recorded before the callback runs, so onCheck sees a count that includes the present
    // address.
    asked.append(url);
    if (onCheck) onCheck(url);
    if (!hold) return QtFuture::makeReadyFuture(CheckResult{.status = verdict(url)});
    QPromise<CheckResult> p;
    // The future is taken before the promise is moved into the list, after which the local promise
    // is no longer usable.
    p.start();
    auto f = p.future();
    held.emplace_back(url, std::move(p));
    return f;
  }
  // Ends the oldest held check; the list must not be empty. The verdict is worked out now, not
  // when the check was asked for.
  void releaseOne() {
    // The pair leaves the list before the promise is finished, so the list is already in order if
    // the result leads to another check.
    auto [url, p] = std::move(held.front());
    held.erase(held.begin());
    p.addResult(CheckResult{.status = verdict(url)});
    p.finish();
  }
  std::function<HealthStatus(const QString &)> verdict = [](const QString &) { return HealthStatus::ok; };
  std::function<void(const QString &)> onCheck;
  bool hold = false;
  std::vector<std::pair<QString, QPromise<CheckResult>>> held;
  QStringList asked;
};

// Returns a prepared list of finds and counts its runs. It looks at the channels just for their
// number, which it also reports as the number searched.
class FakeFinder : public ReplacementFinder {
 public:
  explicit FakeFinder(AppDatabase &db) : ReplacementFinder(db, nullptr) {}
  QCoro::Task<ReplacementResult> run(MergedChannelList channels) override {
    ++runs;
    asked = channels.size();
    // A real suspension, so that a second run can be called while the first is still going.
    co_await QCoro::sleepFor(1ms);
    if (fail) throw std::runtime_error("disk full");
    co_return ReplacementResult{static_cast<int>(channels.size()), found};
  }
  int runs = 0;
  std::size_t asked = 0;
  bool fail = false;
  std::vector<std::pair<QString, QString>> found;
};

class FakeNetwork : public NetworkKind {
 public:
  bool isOnUnmeteredNetwork() const override { return unmetered; }
  bool unmetered = true;
};

// Each test starts with one source of five links that have never been checked, and a clock that
// moves only when the test sets it. The tests with tables call TearDown() and SetUp() themselves
// to get the same state for each row.
class HealthControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each round of a table gets files of its own.
    const QString round = QString::number(++rounds);
    db = std::make_shared<AppDatabase>(home.file(u"tovin"_qs + round + u".sqlite"_qs));
    prefs = PreferenceStore::load(home.file(u"preferences"_qs + round + u".json"_qs));
    checker = std::make_shared<ScriptedChecker>();
    // These functions read the members at each call, so a test can change the clock or put in a
    // finder after SetUp().
    tools->now = [this] { return clock; };
    tools->checker = [this] { return checker; };
    tools->finder = [this](AppDatabase &) { return finder; };
    const std::int64_t id = test::await(db->addSource(SourcesCompanion::insert(u"List"_qs)));
    std::vector<M3uEntry> rows;
    for (int i = 0; i < 5; ++i) rows.push_back(entry(u"C"_qs + QString::number(i), url(i)));
    test::await(db->replaceChannels(id, rows));
  }
  // The scope goes first because its providers hold the database and the controllers that use it.
  void TearDown() override {
    scope_.reset();
    db.reset();
  }
  static QString url(int i) { return u"http://s/"_qs + QString::number(i); }
  // Created on the first call. The override takes merged as it is at that moment, so a test that
  // needs channels has to fill it earlier.
  ProviderScope &scope() {
    if (!scope_) {
      scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
          databaseProvider.overrideWithValue(db),
          prefsProvider.overrideWithValue(prefs),
          healthToolsProvider.overrideWithValue(tools),
          networkKindProvider.overrideWithValue(std::shared_ptr<NetworkKind>(network)),
          mergedChannelsProvider.overrideWithValue(AsyncValue<MergedChannelList>::data(merged)),
      });
    }
    return *scope_;
  }
  ScanController &scans() { return scope().notifier(scanControllerProvider); }
  ReplacementController &replacements() { return scope().notifier(replacementControllerProvider); }
  std::shared_ptr<const ScanState> scanState() { return scope().read(scanControllerProvider); }
  std::shared_ptr<const ReplacementState> replacementState() {
    return scope().read(replacementControllerProvider);
  }
  // Stores a past check of one address; its age against the clock decides whether the link is due
  // again.
  void seedHealth(const QString &u, const char *status, QDateTime at) {
    test::await(db->saveHealth({StreamHealthCompanion::insert(u, QString::fromLatin1(status), at)}));
  }

  test::TempDir home;
  int rounds = 0;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<PreferenceStore> prefs;
  QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
  std::shared_ptr<HealthTools> tools = std::make_shared<HealthTools>();
  std::shared_ptr<ScriptedChecker> checker = std::make_shared<ScriptedChecker>();
  std::shared_ptr<FakeFinder> finder;
  std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
  MergedChannelList merged;
  std::unique_ptr<ProviderScope> scope_;
};

// Scans that choose their own links store a summary. Scans given a list of addresses leave it
// alone, so a check of a few links can't pass for the last full one.
TEST_F(HealthControllers, WhichScansStoreTheirSummary) {
  struct Case {
    const char *what;
    bool all;
    std::optional<QStringList> only;
    int checked;  // -1: no scan
    bool stored;
  } cases[] = {
      {"due: the two never checked", false, std::nullopt, 2, true},
      {"all", true, std::nullopt, 5, true},
      {"targeted, one unknown address too", false, QStringList{url(1), u"http://other/x"_qs}, 2, false},
      {"targeted, empty", false, QStringList{}, -1, false},
  };
  for (const Case &c : cases) {
    // The first row repeats this needlessly little work so that all rows run alike: new files, no
    // stored summary, no scope.
    TearDown();
    SetUp();
    for (int i = 0; i < 3; ++i) seedHealth(url(i), "ok", clock.addSecs(-3600));
    checker->asked.clear();
    // A list selects the targeted scan and a bool the ordinary one. An empty list is still
    // targeted and must not fall back to checking what is due.
    auto task = c.only ? scans().start(*c.only) : scans().start(c.all);
    test::await(std::move(task));
    // The -1 for no scan becomes 0 requests.
    EXPECT_EQ(checker->asked.size(), c.checked < 0 ? 0 : c.checked) << c.what;
    const auto stored = prefs->getString(u"lastScanSummary"_qs);
    EXPECT_EQ(stored.has_value(), c.stored) << c.what;
    EXPECT_EQ(scanState()->summary.has_value(), c.stored) << c.what;
    if (c.stored) {
      EXPECT_EQ(scanState()->summary->checked, c.checked) << c.what;
    }
    EXPECT_FALSE(scanState()->progress) << c.what;
  }
  // With nothing due a second due scan checks nothing and keeps the summary.
  test::await(scans().start());
  const auto before = prefs->getString(u"lastScanSummary"_qs);
  checker->asked.clear();
  test::await(scans().start());
  EXPECT_TRUE(checker->asked.isEmpty());
  EXPECT_EQ(prefs->getString(u"lastScanSummary"_qs), before);
}

TEST_F(HealthControllers, StopEndsAfterTheRunningChecks) {
  auto id = test::await(db->addSource(SourcesCompanion::insert(u"Big"_qs)));
  std::vector<M3uEntry> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(entry(u"B"_qs, u"http://big/"_qs + QString::number(i)));
  test::await(db->replaceChannels(id, rows));
  // One check at a time, so that no others are under way when stop() is called and the count is
  // exact.
  test::await(prefs->setInt(u"scanConcurrency"_qs, 1));
  checker->onCheck = [this](const QString &) {
    // Called from inside the tenth request. That check still finishes and is counted, and an
    // eleventh must not begin.
    if (checker->asked.size() == 10) scans().stop();
  };
  test::await(scans().start(true));
  EXPECT_EQ(checker->asked.size(), 10);
  ASSERT_TRUE(scanState()->summary);
  EXPECT_EQ(scanState()->summary->checked, 10);
  // The stopped scan stores its partial count too, the same 10 as in the state.
  EXPECT_EQ(ScanSummary::fromJson(*prefs->getString(u"lastScanSummary"_qs))->checked, 10);
}

TEST_F(HealthControllers, ProgressIsThrottledButTheLastCountArrives) {
  // All three results within the window: the first and the last progress only.
  std::vector<int> seen;
  // Reads the published count as each check begins. The answers come at once, so all five reads
  // fall within the throttle window and still see the first value, 0.
  checker->onCheck = [&](const QString &) { seen.push_back(scanState()->progress->checked); };
  test::await(prefs->setInt(u"scanConcurrency"_qs, 1));
  test::await(scans().start(true));
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 0, 0}));

  // A held result with a slow next one still reaches the state.
  checker->onCheck = {};
  checker->hold = true;
  // The scan above has just made these links fresh; two days of age make them due again.
  for (int i = 0; i < 5; ++i) seedHealth(url(i), "ok", clock.addDays(-2));
  auto running = scans().start();
  ASSERT_TRUE(test::waitUntil([&] { return checker->held.size() == 1; }));
  checker->releaseOne();
  // The second check is held and brings no result that could push the count out. The throttled 1
  // has to be published by itself.
  ASSERT_TRUE(test::waitUntil([&] { return scanState()->progress && scanState()->progress->checked == 1; }));
  // Stopping doesn't cut off a check that has begun, so the loop has to release it before the scan
  // can end.
  scans().stop();
  while (!checker->held.empty() || checker->asked.size() < 2) {
    ASSERT_TRUE(test::waitUntil([&] { return !checker->held.empty(); }));
    checker->releaseOne();
  }
  test::await(std::move(running));
  EXPECT_FALSE(scanState()->progress);
}

// The second start comes before the first is awaited. Both tasks must complete, with 5 requests in
// all and not 10.
TEST_F(HealthControllers, TwoQuickStartsRunOneScan) {
  auto first = scans().start(true);
  auto second = scans().start(true);
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(checker->asked.size(), 5);
}

TEST_F(HealthControllers, NewLinksOfARefreshedSourceAreChecked) {
  const auto addSource = [&](const QString &name, const QStringList &urls) {
    const std::int64_t id = test::await(db->addSource(SourcesCompanion::insert(name)));
    std::vector<M3uEntry> rows;
    for (const QString &u : urls) rows.push_back(entry(name, u));
    test::await(db->replaceChannels(id, rows));
    return id;
  };
  // Checked a minute ago and therefore skipped, although the new source lists it too. Of the four
  // addresses two remain: this one drops out and the repeated new/0 is asked once.
  seedHealth(url(1), "ok", clock.addSecs(-60));
  const std::int64_t fresh =
      addSource(u"Fresh"_qs, {url(1), u"http://new/0"_qs, u"http://new/1"_qs, u"http://new/0"_qs});
  test::await(scans().checkNewLinks(fresh));
  EXPECT_EQ(checker->asked, (QStringList{u"http://new/0"_qs, u"http://new/1"_qs}));
  // The check of new links counts as targeted and stores no summary.
  EXPECT_FALSE(prefs->getString(u"lastScanSummary"_qs));

  // Behind a running scan they are checked when it ends.
  checker->asked.clear();
  checker->hold = true;
  auto running = scans().start(true);
  // Seven distinct addresses: the five original links and the two new ones, with url(1) counted
  // once though two sources have it. All are held at the same time.
  ASSERT_TRUE(test::waitUntil([&] { return checker->held.size() == 7; }));
  const std::int64_t later = addSource(u"Later"_qs, {u"http://later/0"_qs});
  // Returns while the scan is still held, having put the new link in line; waiting for the scan
  // here would never end.
  test::await(scans().checkNewLinks(later));
  EXPECT_EQ(checker->asked.size(), 7);
  // Switched off before the release, so that the link in line is answered at once and doesn't end
  // up held after the loop.
  checker->hold = false;
  while (!checker->held.empty()) checker->releaseOne();
  // The running scan's task covers the links in line as well, so the eighth request has been made
  // when it completes.
  test::await(std::move(running));
  EXPECT_EQ(checker->asked.size(), 8);
  EXPECT_EQ(checker->asked.back(), u"http://later/0"_qs);
  ASSERT_TRUE(scanState()->summary);
  EXPECT_EQ(scanState()->summary->checked, 7);  // the summary stays the full scan's
}

TEST_F(HealthControllers, UnreadableSummariesCountAsAbsent) {
  // Cut-off JSON in one key and well-formed JSON with an unusable date in the other. Both are
  // written before the scope exists, so the controllers meet them when they load.
  test::await(prefs->setString(u"lastScanSummary"_qs, u"{\"checked\":"_qs));
  test::await(prefs->setString(u"replacementLast"_qs,
                               u"{\"at\":\"yesterday\",\"searched\":1,\"found\":0,\"revived\":0}"_qs));
  EXPECT_FALSE(scanState()->summary);
  EXPECT_FALSE(replacementState()->summary);
  finder = std::make_shared<FakeFinder>(*db);
  test::await(replacements().autoRun());  // absent: due
  EXPECT_EQ(finder->runs, 1);
}

// A channel whose single link is dead, which makes it one to search for. The finds refer back to
// it by key.
MergedChannelPtr deadChannel(const QString &key, const QString &u) {
  auto m = std::make_shared<MergedChannel>();
  m->key = key;
  Channel row;
  row.setName(key);
  row.setUrl(u);
  auto h = std::make_shared<StreamHealthData>();
  h->status = u"dead"_qs;
  m->links.push_back({std::make_shared<const Channel>(row), h});
  return m;
}

TEST_F(HealthControllers, RevivedCountsChannelsWithAnOkLink) {
  // Set before anything calls scope(), which takes over the list.
  merged = {deadChannel(u"a"_qs, u"http://dead/a"_qs), deadChannel(u"b"_qs, u"http://dead/b"_qs)};
  finder = std::make_shared<FakeFinder>(*db);
  // Pairs of a found address and the key of the channel it is meant for.
  finder->found = {{u"http://new/1"_qs, u"a"_qs},
                   {u"http://new/2"_qs, u"a"_qs},
                   {u"http://new/3"_qs, u"b"_qs},
                   {u"http://new/4"_qs, u"b"_qs},
                   {u"http://new/5"_qs, u"b"_qs}};
  // Channel a gets two working links and counts once; channel b gets three slow ones and doesn't
  // count. Hence 1 revived out of 5 found.
  checker->verdict = [](const QString &u) {
    return u.endsWith(u'1') || u.endsWith(u'2') ? HealthStatus::ok : HealthStatus::slow;
  };
  std::vector<ReplacementPhase> phases;
  // Notes the phase during the checks, since it is back to idle by the time run() has completed.
  checker->onCheck = [&](const QString &) { phases.push_back(replacementState()->phase); };
  test::await(replacements().run());
  EXPECT_EQ(finder->asked, 2u);
  EXPECT_EQ(checker->asked.size(), 5);
  EXPECT_EQ(phases.front(), ReplacementPhase::checking);
  // In order: the time, 2 channels searched, 5 links found, 1 channel revived.
  const ReplacementSummary expected{clock, 2, 5, 1};
  EXPECT_EQ(replacementState()->summary, expected);
  EXPECT_EQ(replacementState()->phase, ReplacementPhase::idle);
  EXPECT_EQ(ReplacementSummary::fromJson(*prefs->getString(u"replacementLast"_qs)), expected);
  EXPECT_FALSE(scanState()->summary);  // the check of the finds is targeted
}

TEST_F(HealthControllers, RunsWithNothingToSearchOrFailing) {
  finder = std::make_shared<FakeFinder>(*db);
  // merged is empty, so there is nothing to search for; the run still leaves a summary of zeros
  // with its time.
  test::await(replacements().run());
  EXPECT_EQ(replacementState()->summary, (ReplacementSummary{clock, 0, 0, 0}));
  EXPECT_TRUE(checker->asked.isEmpty());

  finder->fail = true;
  // Moved on a day so that a summary written by the failing run would show a different time. The
  // earlier one has to stay, and the exception must not leave the phase stuck.
  clock = clock.addDays(1);
  test::await(replacements().run());
  EXPECT_EQ(replacementState()->summary, (ReplacementSummary{clock.addDays(-1), 0, 0, 0}));
  EXPECT_EQ(replacementState()->phase, ReplacementPhase::idle);
}

TEST_F(HealthControllers, TwoQuickRunsRunTheFinderOnce) {
  finder = std::make_shared<FakeFinder>(*db);
  // The finder sleeps for a moment, so this run is still going when the second is called. The
  // second must complete without starting the finder again.
  auto first = replacements().run();
  auto second = replacements().run();
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(finder->runs, 1);
}

TEST_F(HealthControllers, AutomaticEntriesFollowTheSettingsAndTheClock) {
  struct Case {
    const char *what;
    bool autoScan, wifiOnly, unmetered;
    // Empty means no replacement run has been stored, which counts as due. The last two rows fix
    // the limit: 23 hours is too soon, exactly 24 is enough.
    std::optional<int> hoursSinceLast;
    bool runs;
  } cases[] = {
      {"defaults, on Wi-Fi, never run", true, true, true, std::nullopt, true},
      {"mobile network", true, true, false, std::nullopt, false},
      {"mobile network allowed", true, false, false, std::nullopt, true},
      {"automatic scans off", false, false, true, std::nullopt, false},
      {"23 hours ago", true, true, true, 23, false},
      {"24 hours ago", true, true, true, 24, true},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    // Made again in each row because it refers to the database that SetUp() has just replaced.
    finder = std::make_shared<FakeFinder>(*db);
    network->unmetered = c.unmetered;
    test::await(prefs->setBool(u"autoScan"_qs, c.autoScan));
    test::await(prefs->setBool(u"scanWifiOnly"_qs, c.wifiOnly));
    if (c.hoursSinceLast)
      test::await(
          prefs->setString(u"replacementLast"_qs,
                           ReplacementSummary{clock.addSecs(-3600 * *c.hoursSinceLast), 0, 0, 0}.toJson()));
    // Both automatic entries obey the same two settings and the network kind. Wi-Fi only blocks a
    // metered network, and switching automatic scans off blocks both even on Wi-Fi.
    test::await(scans().autoStart());
    test::await(replacements().autoRun());
    EXPECT_EQ(finder->runs, c.runs ? 1 : 0) << c.what;
    // The stored time belongs to the replacement search and says nothing about link checks, so the
    // scan is compared just in the rows without it: all five unchecked links or none.
    if (!c.hoursSinceLast) {
      EXPECT_EQ(checker->asked.size(), c.runs ? 5 : 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace solvane

/*
 * Runs the guide controller against a scripted repository, a fixed kind of network and a real
 * preference file. Each test writes its settings, opens a scope, starts a refresh and compares the
 * state and the stored values. The script is shared with the fake repository, so a test can change
 * the next outcome while the scope is open. Covered are the outcomes of a refresh, overlapping
 * calls, the rule for automatic ones, logging and the manual addresses.
 */
#include "domain/guide/epg_controller.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/network/unmetered_network.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Holds both the orders to the fake and what the fake saw. The result, the throw and the gate are
// looked up during a call, so they can be changed between two refreshes.
struct Script {
  int calls = 0;
  int leftoverRuns = 0;
  QStringList manualSeen;
  EpgRefreshResult result;
  bool throws = false;
  std::optional<QFuture<void>> gate;
};

class FakeRepository final : public EpgRepository {
 public:
  // The base class gets no collaborators, so the fake serves only for the two methods it
  // overrides.
  explicit FakeRepository(std::shared_ptr<Script> script)
      : EpgRepository(nullptr, nullptr), script_(std::move(script)) {}
  QCoro::Task<EpgRefreshResult> refresh(QStringList manualUrls) override {
    // Counted before the gate, so a test can see a call that is still being held.
    ++script_->calls;
    script_->manualSeen = manualUrls;
    if (script_->gate) co_await *script_->gate;
    if (script_->throws) throw std::runtime_error("address list failed");
    co_return script_->result;
  }
  QCoro::Task<void> removeLeftovers() override {
    ++script_->leftoverRuns;
    co_return;
  }

 private:
  std::shared_ptr<Script> script_;
};

class FixedNetwork final : public NetworkKind {
 public:
  explicit FixedNetwork(bool unmetered) : unmetered_(unmetered) {}
  [[nodiscard]] bool isOnUnmeteredNetwork() const override { return unmetered_; }

 private:
  bool unmetered_;
};

const QString kLast = QString::fromLatin1(prefkeys::kEpgLastRefresh);

class EpgControllerTest : public ::testing::Test {
 protected:
  // A test that needs a stored last refresh writes it before calling this, so that the first state
  // already shows it.
  void open(bool unmetered = true) {
    scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(prefs_),
        epgRepositoryProvider.overrideWithValue(
            std::shared_ptr<EpgRepository>(std::make_shared<FakeRepository>(script_))),
        networkKindProvider.overrideWithValue(
            std::shared_ptr<NetworkKind>(std::make_shared<FixedNetwork>(unmetered))),
    });
  }
  EpgController &controller() { return scope_->notifier(epgControllerProvider); }
  const EpgState &state() { return *scope_->read(epgControllerProvider); }

  test::TempDir dir_;
  // The directory has to be declared above this line, because the file path is taken from it
  // during initialisation.
  std::shared_ptr<PreferenceStore> prefs_ = PreferenceStore::load(dir_.file("preferences.json"));
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  std::unique_ptr<ProviderScope> scope_;
};

TEST_F(EpgControllerTest, RecordsTheLastRefreshOnlyWhenAnAddressSucceeded) {
  const QDateTime earlier = QDateTime::currentDateTime().addDays(-2);
  (void)prefs_->setInt(kLast, earlier.toMSecsSinceEpoch());
  open();
  EXPECT_EQ(state(), (EpgState{false, earlier, 0}));

  // Both addresses failed: the count goes to 2, but the time of the last refresh stays, in the
  // state and in the file.
  script_->result = {{}, {QStringLiteral("a"), QStringLiteral("b")}};
  test::await(controller().refresh());
  EXPECT_EQ(state(), (EpgState{false, earlier, 2}));
  EXPECT_EQ(prefs_->getInt(kLast), earlier.toMSecsSinceEpoch());

  script_->result = {{}, {QStringLiteral("a")}, true};
  test::await(controller().refresh());
  EXPECT_EQ(state(), (EpgState{false, earlier, 1, EpgFailure::diskFull}));

  // The script still holds the disk-full result, but the throw comes before it is returned. The
  // state therefore counts one failure and no longer gives a full disk as the reason.
  script_->throws = true;
  test::await(controller().refresh());
  EXPECT_EQ(state(), (EpgState{false, earlier, 1}));

  script_->throws = false;
  // One success is enough to move the time forward, even though the other address failed and is
  // counted.
  script_->result = {{QStringLiteral("a")}, {QStringLiteral("b")}};
  const QDateTime before = QDateTime::currentDateTime();
  test::await(controller().refresh());
  ASSERT_TRUE(state().lastRefresh);
  EXPECT_GE(*state().lastRefresh, before);
  EXPECT_EQ(state().failed, 1);
  EXPECT_EQ(prefs_->getInt(kLast), state().lastRefresh->toMSecsSinceEpoch());
}

TEST_F(EpgControllerTest, ASecondRefreshWhileOneRunsDoesNothing) {
  QPromise<void> gate;
  gate.start();
  // The first refresh stays suspended inside the repository until the gate is finished, which
  // keeps it running for as long as the test needs.
  script_->gate = gate.future();
  open();
  (void)prefs_->setStringList(QString::fromLatin1(prefkeys::kEpgManualUrls),
                              {QStringLiteral("http://m.xml")});
  auto first = controller().refresh();
  // The flag is up as soon as the call returns, without a turn of the event loop, so a second call
  // cannot slip in between.
  EXPECT_TRUE(state().refreshing);
  test::await(controller().refresh());  // returns at once
  EXPECT_EQ(script_->calls, 1);
  gate.finish();
  test::await(std::move(first));
  EXPECT_FALSE(state().refreshing);
  // The address was stored after the scope was opened, so the list must be read when a refresh
  // begins.
  EXPECT_EQ(script_->manualSeen, QStringList{QStringLiteral("http://m.xml")});
}

TEST_F(EpgControllerTest, AutoRefreshFollowsTheAgeAndTheNetworkRule) {
  constexpr std::int64_t h = 3600;
  struct Case {
    const char *what;
    std::optional<std::int64_t> ageSeconds;
    bool wifiOnly;
    bool unmetered;
    bool runs;
  };
  // The limit of 12 hours is inclusive. Time passing during the test only makes an age larger, so
  // "exactly 12 hours" cannot fall short, and the case just below the limit has a minute to spare.
  // The network rule holds back a refresh that is due by age, but not the very first one.
  const Case cases[] = {
      {"never refreshed, even on a metered network", std::nullopt, true, false, true},
      {"exactly 12 hours", 12 * h, false, false, true},
      {"11 hours 59 minutes", 12 * h - 60, false, true, false},
      {"due but metered", 12 * h, true, false, false},
      {"due on Wi-Fi", 12 * h, true, true, true},
      {"a last refresh in the future counts as due", -h, false, false, true},
  };
  for (const Case &c : cases) {
    // One file per case, named after it, so no time or setting is left from the case before. The
    // new script starts the counters at zero again.
    prefs_ = PreferenceStore::load(dir_.file(QString::fromLatin1(c.what) + ".json"));
    script_ = std::make_shared<Script>();
    script_->result = {{QStringLiteral("a")}, {}};
    if (c.ageSeconds)
      (void)prefs_->setInt(kLast, QDateTime::currentDateTime().addSecs(-*c.ageSeconds).toMSecsSinceEpoch());
    (void)prefs_->setBool(QString::fromLatin1(prefkeys::kScanWifiOnly), c.wifiOnly);
    open(c.unmetered);
    test::await(controller().autoRefresh());
    EXPECT_EQ(script_->calls, c.runs ? 1 : 0) << c.what;
    // What earlier refreshes left goes at start, whether one is due or not; once.
    EXPECT_EQ(script_->leftoverRuns, 1) << c.what;
    // A second call in the same scope must not clear leftovers again.
    test::await(controller().autoRefresh());
    EXPECT_EQ(script_->leftoverRuns, 1) << c.what;
  }
}

// The refresh failing as a whole says why in the log; the state counts it as one.
TEST_F(EpgControllerTest, ARefreshThatFailsAsAWholeIsLoggedWithItsReason) {
  // Sends the log into the test's own directory. The reset makes it start afresh there.
  paths::overrideAppSupportDir(dir_.file("support"));
  AppLog::resetForTesting();
  script_->throws = true;
  open();
  test::await(controller().refresh());
  EXPECT_EQ(state(), (EpgState{false, std::nullopt, 1}));
  QFile log(test::await(AppLog::file()).value_or(QString()));
  const bool opened = log.open(QIODevice::ReadOnly);
  const QString text = QString::fromUtf8(log.readAll());
  // Undone before the assertions, because a failed ASSERT leaves the test at once and the override
  // would stay for the tests after it.
  paths::overrideAppSupportDir({});
  AppLog::resetForTesting();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(
      text.contains(QStringLiteral("guide refresh failed, the stored guide is kept: address list failed")))
      << text.toStdString();
}

TEST_F(EpgControllerTest, ManualAddressesKeepTheirOrderAndNoRepeats) {
  open();
  ManualEpgUrls &urls = scope_->notifier(manualEpgUrlsProvider);
  const QString key = QString::fromLatin1(prefkeys::kEpgManualUrls);
  test::await(urls.add(QStringLiteral("http://a.xml")));
  test::await(urls.add(QStringLiteral("http://b.xml")));
  // Adding an address that is already in the list changes nothing: it keeps its first place and is
  // not moved to the end.
  test::await(urls.add(QStringLiteral("http://a.xml")));
  EXPECT_EQ(*scope_->read(manualEpgUrlsProvider), (QStringList{"http://a.xml", "http://b.xml"}));
  // Removing an unknown address is no error and leaves the stored list as it was.
  test::await(urls.remove(QStringLiteral("http://zzz.xml")));
  EXPECT_EQ(prefs_->getStringList(key), (QStringList{"http://a.xml", "http://b.xml"}));
  test::await(urls.remove(QStringLiteral("http://a.xml")));
  EXPECT_EQ(prefs_->getStringList(key), QStringList{"http://b.xml"});
}

}  // namespace
}  // namespace solvane

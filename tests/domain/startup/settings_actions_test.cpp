// The settings page's flows: the adult filter behind the PIN and a restore
// from a chosen file's bytes.
#include "domain/startup/settings_actions.h"

#include "data/db/app_database.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "domain/startup/startup.h"
#include "support/fake_pin_dialogs.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// A scope over a real database and preference file.
class SettingsFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_shared<AppDatabase>(dir.file("tovin.sqlite"));
    prefs = PreferenceStore::load(dir.file("preferences.json"));
  }
  void makeScope(std::vector<Override> extra = {}) {
    std::vector<Override> o{databaseProvider.overrideWithValue(db), prefsProvider.overrideWithValue(prefs)};
    for (auto &e : extra) o.push_back(std::move(e));
    scope = std::make_unique<ProviderScope>(std::move(o));
  }
  void setPin() { test::await(scope->notifier(parentalProvider).setPin("1234")); }

  test::TempDir dir;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<PreferenceStore> prefs;
  std::unique_ptr<ProviderScope> scope;
  test::FakePinDialogs dialogs;
};

TEST_F(SettingsFlow, TurningTheAdultFilterOffAsksThePinAndACancelKeepsItOn) {
  makeScope();
  EXPECT_FALSE(test::await(changeHideAdult(dialogs, *scope, false))) << "no PIN: off at once";
  EXPECT_EQ(dialogs.shown, 0);
  EXPECT_TRUE(test::await(changeHideAdult(dialogs, *scope, true)));

  setPin();
  EXPECT_TRUE(test::await(changeHideAdult(dialogs, *scope, false)));
  EXPECT_EQ(dialogs.shown, 1);
  EXPECT_TRUE(scope->read(hideAdultProvider));
  EXPECT_EQ(prefs->getBool("hideAdult"), true);

  dialogs.attempts = {"0000", "1234"};
  EXPECT_FALSE(test::await(changeHideAdult(dialogs, *scope, false)));
  EXPECT_EQ(prefs->getBool("hideAdult"), false);
}

TEST_F(SettingsFlow, StoredNumbersAreHeldToTheirRange) {
  test::await(prefs->update({{"scanConcurrency", PreferenceValue(qint64{0})},
                             {"timeshiftMinutes", PreferenceValue(qint64{100000})},
                             {"minQualityHeight", PreferenceValue(qint64{-1})}}));
  makeScope();
  EXPECT_EQ(scope->read(scanConcurrencyProvider), 1);
  EXPECT_EQ(scope->read(timeshiftMinutesProvider), 240);
  EXPECT_EQ(scope->read(minQualityProvider), 0);
  test::await(scope->notifier(scanConcurrencyProvider).set(1000));
  EXPECT_EQ(scope->read(scanConcurrencyProvider), 128);
  EXPECT_EQ(prefs->getInt("scanConcurrency"), 128);
}

TEST_F(SettingsFlow, RestoreAsksThePinFirstThenRefreshesTheSettingsAndRerunsStartup) {
  int runs = 0;
  makeScope({startupProvider.overrideWith([&runs](Ref &) -> QCoro::Task<Unit> {
    ++runs;
    co_return Unit{};
  })});
  (void)scope->read(startupProvider);
  setPin();
  EXPECT_EQ(scope->read(timeshiftMinutesProvider), 30);
  const QByteArray file = R"({"format": "tovin-backup", "sources": [{"url": "http://127.0.0.1/a.m3u"}],
      "favorites": [{"key": "k"}], "settings": {"timeshiftMinutes": 45, "hideAdult": false}})";

  RestoreReport report = test::await(restoreFromBytes(file, dialogs, *scope));
  EXPECT_EQ(report.outcome, RestoreOutcome::declined);
  EXPECT_EQ(dialogs.shown, 1);
  EXPECT_TRUE(test::await(db->allSources()).empty());
  EXPECT_EQ(runs, 1);

  dialogs.attempts = {"1234"};
  report = test::await(restoreFromBytes(file, dialogs, *scope));
  EXPECT_EQ(report.outcome, RestoreOutcome::restored);
  EXPECT_EQ(report.counts, (RestoreResult{1, 1}));
  EXPECT_EQ(scope->read(timeshiftMinutesProvider), 45);
  EXPECT_FALSE(scope->read(hideAdultProvider));
  EXPECT_TRUE(test::waitUntil([&] { return runs == 2; }));

  for (const QByteArray &bad : {QByteArray("not json"), QByteArray("{\"format\": \"x\"}"),
                                QByteArray("{\"format\": \"tovin-backup\", \"x\": \"\xff\"}")}) {
    report = test::await(restoreFromBytes(bad, dialogs, *scope));
    EXPECT_EQ(report.outcome, RestoreOutcome::notBackup) << bad.constData();
  }
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace solvane

// The settings page's rules and flows: option lists, the guide-address check,
// the adult filter behind the PIN and a restore from a chosen file's bytes.
#include "domain/settings/settings_page.h"
#include "domain/settings/settings_actions.h"

#include "data/db/app_database.h"
#include "domain/graph/roots.h"
#include "domain/graph/startup.h"
#include "domain/parental/parental.h"
#include "domain/settings/preference_store.h"
#include "domain/settings/settings.h"
#include "support/fake_pin_dialogs.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(SettingsPage, ChoicesTakeInTheCurrentValue) {
  struct Case {
    const QList<int> &fixed;
    int current;
    QList<int> expected;
  } cases[] = {
      {kTimeshiftChoices, 45, {15, 30, 45, 60, 90}},
      {kTimeshiftChoices, 30, {15, 30, 60, 90}},
      {kConcurrencyChoices, 100, {8, 16, 32, 48, 64, 100}},
      {kConcurrencyChoices, 4, {4, 8, 16, 32, 48, 64}},
  };
  for (const Case &c : cases) EXPECT_EQ(choicesWith(c.fixed, c.current), c.expected) << c.current;
}

TEST(SettingsPage, GuideAddressRule) {
  struct Case {
    const char *text;
    bool ok;
  } cases[] = {
      {"  HTTPS://Example.org/guide.xml.gz  ", true},
      {"http://127.0.0.1:8080/epg.xml", true},
      {"ftp://example.org/guide.xml", false},
      {"https://", false},
      {"guide.xml", false},
      {"", false},
      {"http:///guide.xml", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isGuideUrl(QString::fromUtf8(c.text)), c.ok) << c.text;
}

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

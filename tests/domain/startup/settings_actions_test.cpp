// The settings page's flows: the adult filter behind the PIN and a restore
// from a chosen file's bytes, which every carried row of the setting table
// goes through.
#include "domain/startup/settings_actions.h"

#include "data/db/app_database.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/setting_holders.h"
#include "domain/settings/setting_table.h"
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
  // The scope is not built here, so a test can first write preferences that its providers then
  // read when they are built.
  void SetUp() override {
    db = std::make_shared<AppDatabase>(dir.file("tovin.sqlite"));
    prefs = PreferenceStore::load(dir.file("preferences.json"));
  }
  // The extra overrides come after the database and preference store, so each test names only what
  // it replaces.
  void makeScope(std::vector<Override> extra = {}) {
    std::vector<Override> o{databaseProvider.overrideWithValue(db), prefsProvider.overrideWithValue(prefs)};
    for (auto &e : extra) o.push_back(std::move(e));
    scope = std::make_unique<ProviderScope>(std::move(o));
  }
  // Goes through the scope's own notifier, so makeScope() must have run first. Until this is
  // called the flows run with no PIN set.
  void setPin() { test::await(scope->notifier(parentalProvider).setPin("1234")); }

  // Declared first and so destroyed last: the scope, the store and the database are gone before
  // the folder that holds their files.
  test::TempDir dir;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<PreferenceStore> prefs;
  std::unique_ptr<ProviderScope> scope;
  // With attempts left empty the dialog ends as a cancel. shown counts how often a flow asked.
  test::FakePinDialogs dialogs;
};

TEST_F(SettingsFlow, TurningTheAdultFilterOffAsksThePinAndACancelKeepsItOn) {
  makeScope();
  // The result is the state of the filter after the call, not whether the change succeeded: false
  // here because it went off, true further down when the PIN is refused.
  EXPECT_FALSE(test::await(changeHideAdult(dialogs, *scope, false))) << "no PIN: off at once";
  EXPECT_EQ(dialogs.shown, 0);
  EXPECT_TRUE(test::await(changeHideAdult(dialogs, *scope, true)));

  setPin();
  EXPECT_TRUE(test::await(changeHideAdult(dialogs, *scope, false)));
  EXPECT_EQ(dialogs.shown, 1);
  EXPECT_TRUE(scope->read(hideAdultProvider));
  // The stored value is checked beside the provider, since a refused change must reach neither.
  EXPECT_EQ(prefs->getBool("hideAdult"), true);

  // One wrong entry does not end the flow: 0000 fails, 1234 is taken and the filter goes off.
  dialogs.attempts = {"0000", "1234"};
  EXPECT_FALSE(test::await(changeHideAdult(dialogs, *scope, false)));
  EXPECT_EQ(prefs->getBool("hideAdult"), false);
}

TEST_F(SettingsFlow, StoredNumbersAreHeldToTheirRange) {
  // Written before the scope exists, so the limits are applied on reading: 0 rises to 1, 100000
  // falls to 240 and -1 rises to 0.
  test::await(prefs->update({{"scanConcurrency", PreferenceValue(qint64{0})},
                             {"timeshiftMinutes", PreferenceValue(qint64{100000})},
                             {"minQualityHeight", PreferenceValue(qint64{-1})}}));
  makeScope();
  EXPECT_EQ(scope->read(scanConcurrencyProvider), 1);
  EXPECT_EQ(scope->read(timeshiftMinutesProvider), 240);
  EXPECT_EQ(scope->read(minQualityProvider), 0);
  // Setting is limited as well, and before the value is stored: 1000 becomes 128 in the provider
  // and in the preferences.
  test::await(scope->notifier(scanConcurrencyProvider).set(1000));
  EXPECT_EQ(scope->read(scanConcurrencyProvider), 128);
  EXPECT_EQ(prefs->getInt("scanConcurrency"), 128);
}

TEST_F(SettingsFlow, RestoreAsksThePinFirstThenRefreshesTheSettingsAndRerunsStartup) {
  int runs = 0;
  // Stands in for the real job and counts its runs. The read below causes the first one.
  makeScope({startupProvider.overrideWith([&runs](Ref &) -> QCoro::Task<Unit> {
    ++runs;
    co_return Unit{};
  })});
  (void)scope->read(startupProvider);
  setPin();
  // Builds the provider with its default of 30, so the 45 seen later proves a refresh and not a
  // first read.
  EXPECT_EQ(scope->read(timeshiftMinutesProvider), 30);
  const QByteArray file = R"({"format": "tovin-backup", "sources": [{"url": "http://127.0.0.1/a.m3u"}],
      "favorites": [{"key": "k"}], "settings": {"timeshiftMinutes": 45, "hideAdult": false}})";

  // No attempts are queued, so the PIN is refused. The empty source table and the unchanged run
  // count show that it is asked before anything is written.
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
  // Waited for, as the rerun need not have happened by the time the restore returns.
  EXPECT_TRUE(test::waitUntil([&] { return runs == 2; }));

  // Three ways to fail: no JSON at all, JSON with another format name, and the right format name
  // with a byte that is not valid UTF-8.
  for (const QByteArray &bad : {QByteArray("not json"), QByteArray("{\"format\": \"x\"}"),
                                QByteArray("{\"format\": \"tovin-backup\", \"x\": \"\xff\"}")}) {
    report = test::await(restoreFromBytes(bad, dialogs, *scope));
    EXPECT_EQ(report.outcome, RestoreOutcome::notBackup) << bad.constData();
  }
  EXPECT_EQ(runs, 2);
}

// A value of the row's kind other than its default, one a backup keeps.
PreferenceValue anotherValue(const SettingDef &def) {
  switch (def.kind) {
    case SettingKind::truth: return def.defaultValue == 0;
    case SettingKind::integer:
      // The upper bound, unless the default already sits there, then the lower one; without a
      // range, one above the default. A default of 30 with an upper bound of 240 gives 240.
      return def.range && def.defaultValue == def.range->max ? def.range->min
             : def.range                                     ? def.range->max
                                                             : def.defaultValue + 1;
    case SettingKind::time: return qint64{1'767'225'600'123};
    case SettingKind::text: return QStringLiteral("x");
    case SettingKind::texts: return QStringList{QStringLiteral("https://127.0.0.1/g.xml")};
  }
  return false;
}

// Every carried row, backed up in another profile and restored here: the
// store holds it and every holder the program has built shows what a fresh
// start would show.
TEST_F(SettingsFlow, EveryCarriedSettingIsBackedUpRestoredAndReadAgain) {
  makeScope({startupProvider.overrideWith([](Ref &) -> QCoro::Task<Unit> { co_return Unit{}; })});
  (void)scope->read(parentalProvider);
  struct Held {
    const SettingDef *def;
    SettingHolder holder;
    QVariant before;
  };
  std::vector<Held> held;
  std::vector<std::pair<QString, std::optional<PreferenceValue>>> changes;
  for (const SettingDef *def : kSettingTable) {
    if (!def->carried()) continue;
    // Reading builds the holder in this scope before the restore. One that the restore failed to
    // refresh would still show this value at the end.
    for (const SettingHolder &h : settingHolders(*def)) held.push_back({def, h, h.read(*scope)});
    changes.emplace_back(def->name(), anotherValue(*def));
  }

  test::TempDir other;
  const auto otherDb = std::make_shared<AppDatabase>(other.file("tovin.sqlite"));
  // A separate profile, so the changed values can reach the first store only through the backup
  // file.
  const auto otherPrefs = PreferenceStore::load(other.file("preferences.json"));
  test::await(otherPrefs->update(changes));
  const QString file = test::await(buildBackup(*otherDb, *otherPrefs));
  const RestoreReport report = test::await(restoreFromBytes(file.toUtf8(), dialogs, *scope));
  ASSERT_EQ(report.outcome, RestoreOutcome::restored);

  // Built after the restore over the same database and store, so its holders start from what was
  // stored.
  ProviderScope fresh({databaseProvider.overrideWithValue(db), prefsProvider.overrideWithValue(prefs)});
  for (const auto &[key, value] : changes) EXPECT_EQ(prefs->value(key), value) << key.toStdString();
  for (const Held &h : held) {
    SCOPED_TRACE(h.def->key);
    const QVariant now = h.holder.read(*scope);
    // Both checks are needed: the first catches a holder left stale, the second one that changed
    // to something other than the stored value gives.
    EXPECT_NE(now, h.before) << "the restored value is shown";
    EXPECT_EQ(now, h.holder.read(fresh)) << "as after a start";
  }
}

}  // namespace
}  // namespace solvane

/*
 * Runs the settings notifiers over a preference store on a JSON file in a temporary folder and
 * checks defaults, immediate state, persistence, and the handling of bad stored values.
 * allSettings() lists settings as type-erased entries, so the table tests can read and set them
 * through QVariant without knowing their types. openScope() loads a new store from the same path
 * each time, and a second call therefore plays the part of an app restart. A write has to be
 * awaited before the file is loaded again, since set() changes the state at once and finishes the
 * write later.
 */
#include "domain/settings/settings.h"

#include "domain/guide/epg_controller.h"
#include "domain/recordings/recordings_lists.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace solvane {
namespace {

// A scope over a preference file in a temporary folder.
class Settings : public ::testing::Test {
 protected:
  QString path() const { return dir_.file(QStringLiteral("preferences.json")); }
  // Replaces store_ as well, so a test can look at the raw keys of the store that the newest scope
  // uses. An older scope is not affected by the swap, because it shares ownership of its own
  // store.
  std::unique_ptr<ProviderScope> openScope() {
    store_ = PreferenceStore::load(path());
    return std::make_unique<ProviderScope>(std::vector<Override>{prefsProvider.overrideWithValue(store_)});
  }
  // Must run before openScope(), which reads the file while loading. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  void writeFile(const QByteArray &json) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
  }

  // Declared before store_ so that it is destroyed after it: the folder still exists while the
  // store goes away.
  test::TempDir dir_;
  std::shared_ptr<PreferenceStore> store_;
};

// Every setting as (read, set, key, default, another value).
struct AnySetting {
  // Key in the JSON file, written out by hand so that a renamed key shows up as a failed
  // contains() check.
  const char *key;
  std::function<QVariant(ProviderScope &)> read;
  std::function<QFuture<void>(ProviderScope &, QVariant)> set;
  // An invalid QVariant stands for an optional setting without a value.
  QVariant defaultValue;
  // Must differ from defaultValue, or a set() that does nothing would pass.
  QVariant other;
};

// The lambdas refer to the provider object itself, so it has to outlive the returned entry. The
// same holds for the other helpers here.
template <class N>
AnySetting boolSetting(const NotifierProvider<N> &p, const char *key, bool def) {
  return {key, [&p](ProviderScope &s) { return QVariant(s.read(p)); },
          [&p](ProviderScope &s, QVariant v) { return s.notifier(p).set(v.toBool()); }, def, !def};
}
// The other value has to be one the setting keeps unchanged. For scanConcurrency 100 works, as it
// lies below the cap of 128.
template <class N>
AnySetting intSetting(const NotifierProvider<N> &p, const char *key, int def, int other) {
  return {key, [&p](ProviderScope &s) { return QVariant(s.read(p)); },
          [&p](ProviderScope &s, QVariant v) { return s.notifier(p).set(v.toInt()); }, def, other};
}

template <class N>
AnySetting textSetting(const NotifierProvider<N> &p, const char *key, const char *other) {
  return {key,
          [&p](ProviderScope &s) {
            // The first star reaches the optional held by the provider and the second its text.
            // The setter maps an invalid QVariant back to an empty optional.
            const auto v = s.read(p);
            return *v ? QVariant(**v) : QVariant();
          },
          [&p](ProviderScope &s, QVariant v) {
            return s.notifier(p).set(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
          },
          QVariant(), QString::fromUtf8(other)};
}
// The list is given as b, a, so a setting that sorted its entries would fail the comparison.
template <class N>
AnySetting listSetting(const NotifierProvider<N> &p, const char *key) {
  return {key, [&p](ProviderScope &s) { return QVariant(*s.read(p)); },
          [&p](ProviderScope &s, QVariant v) { return s.notifier(p).set(v.toStringList()); },
          QVariant(QStringList{}), QStringList{QStringLiteral("b"), QStringLiteral("a")}};
}
// Milliseconds since the epoch outgrow 32 bits.
AnySetting timeSetting(const NotifierProvider<TimeSetting> &p, const char *key) {
  // The sample value ends in 123 ms, so a cut to whole seconds would show as well as a cut to 32
  // bits.
  return {key,
          [&p](ProviderScope &s) {
            const auto v = s.read(p);
            return *v ? QVariant(**v) : QVariant();
          },
          [&p](ProviderScope &s, QVariant v) { return s.notifier(p).set(v.toLongLong()); }, QVariant(),
          QVariant(qint64{1'767'225'600'123})};
}

std::vector<AnySetting> allSettings() {
  return {
      boolSetting(qualityOnlyProvider, "qualityOnly", true),
      intSetting(minQualityProvider, "minQualityHeight", 0, 720),
      intSetting(maxLoadMsProvider, "maxLoadMs", 5000, 2500),
      boolSetting(scanWifiOnlyProvider, "scanWifiOnly", true),
      boolSetting(autoScanProvider, "autoScan", true),
      boolSetting(dataSaverProvider, "dataSaver", false),
      intSetting(scanConcurrencyProvider, "scanConcurrency", 48, 100),
      intSetting(timeshiftMinutesProvider, "timeshiftMinutes", 30, 90),
      boolSetting(hideAdultProvider, "hideAdult", true),
      {"locale",
       [](ProviderScope &s) {
         const auto v = s.read(localeProvider);
         return *v ? QVariant(**v) : QVariant();
       },
       [](ProviderScope &s, QVariant v) {
         return s.notifier(localeProvider)
             .set(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
       },
       QVariant(), QStringLiteral("ru")},
      listSetting(seededCatalogIdsProvider, "seededCatalogIds"),
      boolSetting(lifestyleListsOnProvider, "lifestyleListsOn", false),
      boolSetting(adultAgeVerifiedProvider, "adultAgeVerified", false),
      textSetting(lastScanSummaryProvider, "lastScanSummary", "{}"),
      textSetting(replacementLastProvider, "replacementLast", "{}"),
      timeSetting(epgLastRefreshProvider, "epgLastRefresh"),
      timeSetting(updateLastCheckProvider, "updateLastCheck"),
      listSetting(manualEpgUrlsProvider, "epgManualUrls"),
      textSetting(recordingsDirProvider, "recordingsDir", "/media/tv"),
      textSetting(captionLangProvider, "captionLang", "he"),
      textSetting(captionModelProvider, "captionModel", "base"),
  };
}

// No file has been written at this point, so load() must accept a missing one as an empty store.
TEST_F(Settings, DefaultsWithAnEmptyStore) {
  auto scope = openScope();
  for (const AnySetting &s : allSettings()) EXPECT_EQ(s.read(*scope), s.defaultValue) << s.key;
}

TEST_F(Settings, SetIsSeenAtOnceAndReadBackByANewStore) {
  {
    auto scope = openScope();
    for (const AnySetting &s : allSettings()) {
      QFuture<void> write = s.set(*scope, s.other);
      EXPECT_EQ(s.read(*scope), s.other) << s.key << " before the write completes";
      // Without this wait the new store below could read the file before the value is in it.
      test::awaitBlocking(write);
    }
  }
  auto scope = openScope();
  for (const AnySetting &s : allSettings()) {
    EXPECT_EQ(s.read(*scope), s.other) << s.key;
    // Looks the key up in the store itself, which ties each provider to its key in the file.
    EXPECT_TRUE(store_->contains(QString::fromLatin1(s.key))) << s.key;
  }
  // Stored with their own types.
  EXPECT_EQ(store_->getBool(QStringLiteral("qualityOnly")), false);
  EXPECT_EQ(store_->getInt(QStringLiteral("scanConcurrency")), 100);
  EXPECT_EQ(store_->getString(QStringLiteral("locale")), QStringLiteral("ru"));
}

TEST_F(Settings, WatchersAreToldInsideSet) {
  auto scope = openScope();
  std::vector<bool> seen;
  Subscription sub = scope->listen(hideAdultProvider, [&](const auto &, bool v) { seen.push_back(v); });
  QFuture<void> write = scope->notifier(hideAdultProvider).set(false);
  // Exactly one entry: listening does not report the current value, and the change arrives before
  // set() returns, with the write still unawaited.
  EXPECT_EQ(seen, std::vector<bool>{false});
  test::awaitBlocking(write);
}

TEST_F(Settings, FailedWriteKeepsTheNewStateAndFailsTheCaller) {
  // The store's file lies below a regular file, so no write can succeed.
  QFile blocker(dir_.file(QStringLiteral("plain")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  store_ = PreferenceStore::load(dir_.file(QStringLiteral("plain/preferences.json")));
  ProviderScope scope({prefsProvider.overrideWithValue(store_)});
  QFuture<void> write = scope.notifier(autoScanProvider).set(false);
  EXPECT_FALSE(scope.read(autoScanProvider));
  // The error comes only through the future, so a caller that drops it never learns that the value
  // was not saved.
  EXPECT_THROW(test::awaitBlocking(write), PreferenceStoreError);
  EXPECT_FALSE(scope.read(autoScanProvider)) << "not rolled back";
}

TEST_F(Settings, WrongTypeOrOutOfRangeReadsAsDefault) {
  // None of these is converted or clamped: 99999999999 does not fit 32 bits and gives the default
  // 5000, "false" is text and not a bool, and 1.5 is not rounded.
  writeFile(R"({"qualityOnly": 5, "scanConcurrency": "many", "maxLoadMs": 99999999999,
               "hideAdult": "false", "locale": 3, "timeshiftMinutes": 1.5})");
  auto scope = openScope();
  for (const AnySetting &s : allSettings()) EXPECT_EQ(s.read(*scope), s.defaultValue) << s.key;
}

// A whole number that fits its type but not its range is moved to the nearest limit instead of the
// default: 200 becomes 128 and not 48.
TEST_F(Settings, StoredValuesAreHeldToTheirRange) {
  writeFile(R"({"scanConcurrency": 200, "minQualityHeight": -1, "locale": "de"})");
  auto scope = openScope();
  EXPECT_EQ(scope->read(scanConcurrencyProvider), 128);
  EXPECT_EQ(scope->read(minQualityProvider), 0);
  EXPECT_EQ(*scope->read(localeProvider), QStringLiteral("de"));
}

TEST_F(Settings, LocaleNoneRemovesKeyAndAliasIsStoredCurrent) {
  auto scope = openScope();
  auto &locale = scope->notifier(localeProvider);
  // "iw" is the old code for Hebrew, and the store receives the current one, "he".
  test::awaitBlocking(locale.set(QStringLiteral("iw")));
  EXPECT_EQ(store_->getString(QStringLiteral("locale")), QStringLiteral("he"));
  test::awaitBlocking(locale.set(std::nullopt));
  EXPECT_FALSE(store_->contains(QStringLiteral("locale")));
  EXPECT_EQ(*scope->read(localeProvider), std::nullopt);
  // The temporary scope lives until the end of the full expression, so the value read from it is
  // still valid in the comparison.
  EXPECT_EQ(*openScope()->read(localeProvider), std::nullopt);
}

TEST_F(Settings, NotifierReadsItsKeyOnceUntilInvalidated) {
  auto scope = openScope();
  EXPECT_TRUE(scope->read(hideAdultProvider));
  // Goes past the notifier, which has already read its key and holds on to that value until it is
  // invalidated.
  test::awaitBlocking(store_->setBool(QStringLiteral("hideAdult"), false));
  EXPECT_TRUE(scope->read(hideAdultProvider)) << "a built notifier does not see direct writes";
  scope->invalidate(hideAdultProvider);
  EXPECT_FALSE(scope->read(hideAdultProvider));
}

TEST_F(Settings, TwoQuickSetsLeaveTheSecond) {
  {
    auto scope = openScope();
    auto &n = scope->notifier(timeshiftMinutesProvider);
    // The future is dropped on purpose. If this write could land after the next one, the reopened
    // store would give 15.
    n.set(15);
    test::awaitBlocking(n.set(60));
    EXPECT_EQ(scope->read(timeshiftMinutesProvider), 60);
  }
  EXPECT_EQ(openScope()->read(timeshiftMinutesProvider), 60);
}

}  // namespace
}  // namespace solvane

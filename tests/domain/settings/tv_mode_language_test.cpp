/*
 * Checks two values derived from settings: whether the app runs in TV mode, and which interface
 * language it uses. Each test overrides the preference store and, where needed, what the device
 * reports, then changes a setting through its notifier and reads the derived provider. Listeners
 * are checked after processEvents(), so that queued notifications have run.
 */
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
#include "domain/settings/tv_mode.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace solvane {
namespace {

class TvAndLanguage : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Uses dir_ in its initializer, so it has to stay below it in the class.
  std::shared_ptr<PreferenceStore> store_ =
      PreferenceStore::load(dir_.file(QStringLiteral("preferences.json")));
};

TEST_F(TvAndLanguage, TvFollowsTheSettingOnADesktop) {
  ProviderScope scope({prefsProvider.overrideWithValue(store_)});
  std::vector<bool> seen;
  Subscription s = scope.listen(isTvProvider, [&](const auto &, bool v) { seen.push_back(v); });
  EXPECT_FALSE(scope.read(isTvProvider));
  QFuture<void> write = scope.notifier(tvModeProvider).set(true);
  // The derived value is already up to date on this read, before the write completes.
  EXPECT_TRUE(scope.read(isTvProvider)) << "at once";
  test::awaitBlocking(write);
  EXPECT_EQ(store_->getBool(QStringLiteral("tvMode")), true);
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST_F(TvAndLanguage, TvDeviceIgnoresTheSetting) {
  ProviderScope scope({prefsProvider.overrideWithValue(store_), deviceIsTvProvider.overrideWithValue(true)});
  EXPECT_TRUE(scope.read(isTvProvider));
  // The device flag is looked at first, and a true one ends the decision without reading the
  // setting.
  EXPECT_FALSE(scope.exists(tvModeProvider)) << "the setting is not even built";
}

TEST_F(TvAndLanguage, LanguageFollowsSettingThenDevice) {
  ProviderScope scope(
      {prefsProvider.overrideWithValue(store_), deviceLanguagesProvider.overrideWithValue(QStringList{
                                                    QStringLiteral("de-DE"), QStringLiteral("ru-RU")})});
  std::vector<Language> seen;
  Subscription s =
      scope.listen(interfaceLanguageProvider, [&](const auto &, Language l) { seen.push_back(l); });
  // With no setting the device list is tried in order: de-DE has no interface language, so ru-RU
  // decides.
  EXPECT_EQ(scope.read(interfaceLanguageProvider), Language::ru);
  scope.notifier(localeProvider).set(QStringLiteral("en"));
  QCoreApplication::processEvents();
  EXPECT_EQ(scope.read(localizationsProvider)->localeName(), QStringLiteral("en"));
  test::awaitBlocking(scope.notifier(localeProvider).set(std::nullopt));
  QCoreApplication::processEvents();
  // Clearing the setting goes back to the device's choice. The initial ru is not reported, only
  // the two changes.
  EXPECT_EQ(seen, (std::vector<Language>{Language::en, Language::ru}));
}

}  // namespace
}  // namespace solvane

#include "domain/settings/settings.h"

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"
#include "l10n/app_localizations.h"

#include <limits>

namespace solvane {

bool BoolSetting::build() { return ref().read(prefsProvider)->getBool(key_).value_or(default_); }

QFuture<void> BoolSetting::set(bool value) {
  setState(value);
  return ref().read(prefsProvider)->setBool(key_, value);
}

int IntSetting::build() {
  const std::optional<qint64> v = ref().read(prefsProvider)->getInt(key_);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
    return default_;
  }
  return static_cast<int>(clampSetting(key_, *v));
}

QFuture<void> IntSetting::set(int value) {
  value = static_cast<int>(clampSetting(key_, value));
  setState(value);
  return ref().read(prefsProvider)->setInt(key_, value);
}

std::optional<QString> TextSetting::build() { return ref().read(prefsProvider)->getString(key_); }

QFuture<void> TextSetting::set(std::optional<QString> value) {
  const std::shared_ptr<PreferenceStore> prefs = ref().read(prefsProvider);
  setState(value);
  if (!value) return prefs->remove(key_);
  return prefs->setString(key_, *value);
}

QStringList TextListSetting::build() {
  return ref().read(prefsProvider)->getStringList(key_).value_or(QStringList{});
}

QFuture<void> TextListSetting::set(QStringList value) {
  setState(value);
  return ref().read(prefsProvider)->setStringList(key_, value);
}

std::optional<qint64> TimeSetting::build() { return ref().read(prefsProvider)->getInt(key_); }

QFuture<void> TimeSetting::set(qint64 msSinceEpoch) {
  setState(msSinceEpoch);
  return ref().read(prefsProvider)->setInt(key_, msSinceEpoch);
}

ScanConcurrency::ScanConcurrency() : IntSetting(QString::fromLatin1(prefkeys::kScanConcurrency), 48) {}

TimeshiftMinutes::TimeshiftMinutes() : IntSetting(QString::fromLatin1(prefkeys::kTimeshiftMinutes), 30) {}

HideAdultController::HideAdultController() : BoolSetting(QString::fromLatin1(prefkeys::kHideAdult), true) {}

std::optional<QString> LocaleController::build() {
  return ref().read(prefsProvider)->getString(QString::fromLatin1(prefkeys::kLocale));
}

QFuture<void> LocaleController::set(std::optional<QString> locale) {
  const QString key = QString::fromLatin1(prefkeys::kLocale);
  const std::shared_ptr<PreferenceStore> prefs = ref().read(prefsProvider);
  setState(locale);
  if (!locale) return prefs->remove(key);
  return prefs->setString(key, canonicalLanguageCode(*locale));
}

const NotifierProvider<BoolSetting> qualityOnlyProvider("qualityOnlyProvider", [] {
  return std::make_unique<BoolSetting>(QString::fromLatin1(prefkeys::kQualityOnly), true);
});
const NotifierProvider<IntSetting> minQualityProvider("minQualityProvider", [] {
  return std::make_unique<IntSetting>(QString::fromLatin1(prefkeys::kMinQualityHeight), 0);
});
const NotifierProvider<IntSetting> maxLoadMsProvider("maxLoadMsProvider", [] {
  return std::make_unique<IntSetting>(QString::fromLatin1(prefkeys::kMaxLoadMs), 5000);
});
const NotifierProvider<BoolSetting> scanWifiOnlyProvider("scanWifiOnlyProvider", [] {
  return std::make_unique<BoolSetting>(QString::fromLatin1(prefkeys::kScanWifiOnly), true);
});
const NotifierProvider<BoolSetting> autoScanProvider("autoScanProvider", [] {
  return std::make_unique<BoolSetting>(QString::fromLatin1(prefkeys::kAutoScan), true);
});
const NotifierProvider<BoolSetting> dataSaverProvider("dataSaverProvider", [] {
  return std::make_unique<BoolSetting>(QString::fromLatin1(prefkeys::kDataSaver), false);
});
const NotifierProvider<ScanConcurrency> scanConcurrencyProvider("scanConcurrencyProvider");
const NotifierProvider<TimeshiftMinutes> timeshiftMinutesProvider("timeshiftMinutesProvider");
const NotifierProvider<HideAdultController> hideAdultProvider("hideAdultProvider");
const NotifierProvider<LocaleController> localeProvider("localeProvider");

const NotifierProvider<TextListSetting> seededCatalogIdsProvider("seededCatalogIdsProvider", [] {
  return std::make_unique<TextListSetting>(QString::fromLatin1(prefkeys::kSeededCatalogIds));
});
const NotifierProvider<BoolSetting> lifestyleListsOnProvider("lifestyleListsOnProvider", [] {
  return std::make_unique<BoolSetting>(QString::fromLatin1(prefkeys::kLifestyleListsOn), false);
});
const NotifierProvider<BoolSetting> adultAgeVerifiedProvider("adultAgeVerifiedProvider", [] {
  return std::make_unique<BoolSetting>(QString::fromLatin1(prefkeys::kAdultAgeVerified), false);
});
const NotifierProvider<TextSetting> lastScanSummaryProvider("lastScanSummaryProvider", [] {
  return std::make_unique<TextSetting>(QString::fromLatin1(prefkeys::kLastScanSummary));
});
const NotifierProvider<TextSetting> replacementLastProvider("replacementLastProvider", [] {
  return std::make_unique<TextSetting>(QString::fromLatin1(prefkeys::kReplacementLast));
});
const NotifierProvider<TimeSetting> epgLastRefreshProvider("epgLastRefreshProvider", [] {
  return std::make_unique<TimeSetting>(QString::fromLatin1(prefkeys::kEpgLastRefresh));
});
const NotifierProvider<TimeSetting> updateLastCheckProvider("updateLastCheckProvider", [] {
  return std::make_unique<TimeSetting>(QString::fromLatin1(prefkeys::kUpdateLastCheck));
});
const NotifierProvider<TextSetting> captionLangProvider("captionLangProvider", [] {
  return std::make_unique<TextSetting>(QString::fromLatin1(prefkeys::kCaptionLang));
});
const NotifierProvider<TextSetting> captionModelProvider("captionModelProvider", [] {
  return std::make_unique<TextSetting>(QString::fromLatin1(prefkeys::kCaptionModel));
});

}  // namespace solvane

#include "domain/settings/settings.h"

#include "domain/roots/roots.h"
#include "l10n/app_localizations.h"

#include <limits>
#include <tuple>
#include <utility>

namespace solvane {

bool readSetting(const PreferenceStore &prefs, const TypedSettingDef<SettingKind::truth> &def) {
  return prefs.getBool(def.name()).value_or(def.defaultValue != 0);
}

int readSetting(const PreferenceStore &prefs, const TypedSettingDef<SettingKind::integer> &def) {
  const std::optional<qint64> v = prefs.getInt(def.name());
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
    return static_cast<int>(def.defaultValue);
  }
  return static_cast<int>(clampSetting(def, *v));
}

std::optional<qint64> readSetting(const PreferenceStore &prefs,
                                  const TypedSettingDef<SettingKind::time> &def) {
  return prefs.getInt(def.name());
}

std::optional<QString> readSetting(const PreferenceStore &prefs,
                                   const TypedSettingDef<SettingKind::text> &def) {
  return prefs.getString(def.name());
}

QStringList readSetting(const PreferenceStore &prefs, const TypedSettingDef<SettingKind::texts> &def) {
  return prefs.getStringList(def.name()).value_or(QStringList{});
}

namespace {

// Built in place: a variant moved through temporaries trips GCC's
// maybe-uninitialized check in the sanitizer build.
template <class V>
PreferenceChange changeTo(const SettingDef &def, V &&value) {
  return PreferenceChange(std::piecewise_construct, std::forward_as_tuple(def.name()),
                          std::forward_as_tuple(std::in_place, std::forward<V>(value)));
}

}  // namespace

PreferenceChange settingChange(const TypedSettingDef<SettingKind::truth> &def, bool value) {
  return changeTo(def, value);
}

PreferenceChange settingChange(const TypedSettingDef<SettingKind::integer> &def, int value) {
  return changeTo(def, clampSetting(def, value));
}

PreferenceChange settingChange(const TypedSettingDef<SettingKind::time> &def, std::optional<qint64> value) {
  if (!value) return {def.name(), std::nullopt};
  return changeTo(def, *value);
}

PreferenceChange settingChange(const TypedSettingDef<SettingKind::text> &def, std::optional<QString> value) {
  if (!value) return {def.name(), std::nullopt};
  return changeTo(def, std::move(*value));
}

PreferenceChange settingChange(const TypedSettingDef<SettingKind::texts> &def, QStringList value) {
  return changeTo(def, std::move(value));
}

template <SettingKind K>
SettingValue<K> TypedSetting<K>::build() {
  return readSetting(*this->ref().read(prefsProvider), def_);
}

template <SettingKind K>
QFuture<void> TypedSetting<K>::set(SettingValue<K> value) {
  if constexpr (K == SettingKind::integer) value = static_cast<int>(clampSetting(def_, value));
  const std::shared_ptr<PreferenceStore> prefs = this->ref().read(prefsProvider);
  this->setState(value);
  return prefs->update({settingChange(def_, std::move(value))});
}

template class TypedSetting<SettingKind::truth>;
template class TypedSetting<SettingKind::integer>;
template class TypedSetting<SettingKind::time>;
template class TypedSetting<SettingKind::text>;
template class TypedSetting<SettingKind::texts>;

QFuture<void> LocaleController::set(std::optional<QString> locale) {
  const std::shared_ptr<PreferenceStore> prefs = ref().read(prefsProvider);
  setState(locale);
  if (locale) locale = canonicalLanguageCode(*locale);
  return prefs->update({settingChange(setting::kLocale, std::move(locale))});
}

namespace {

template <class S, SettingKind K>
auto settingFactory(const TypedSettingDef<K> &def) {
  return [&def] { return std::make_unique<S>(def); };
}

}  // namespace

const NotifierProvider<BoolSetting> qualityOnlyProvider("qualityOnlyProvider",
                                                        settingFactory<BoolSetting>(setting::kQualityOnly));
const NotifierProvider<IntSetting> minQualityProvider("minQualityProvider",
                                                      settingFactory<IntSetting>(setting::kMinQualityHeight));
const NotifierProvider<IntSetting> maxLoadMsProvider("maxLoadMsProvider",
                                                     settingFactory<IntSetting>(setting::kMaxLoadMs));
const NotifierProvider<BoolSetting> scanWifiOnlyProvider("scanWifiOnlyProvider",
                                                         settingFactory<BoolSetting>(setting::kScanWifiOnly));
const NotifierProvider<BoolSetting> autoScanProvider("autoScanProvider",
                                                     settingFactory<BoolSetting>(setting::kAutoScan));
const NotifierProvider<BoolSetting> dataSaverProvider("dataSaverProvider",
                                                      settingFactory<BoolSetting>(setting::kDataSaver));
const NotifierProvider<ScanConcurrency> scanConcurrencyProvider("scanConcurrencyProvider");
const NotifierProvider<TimeshiftMinutes> timeshiftMinutesProvider("timeshiftMinutesProvider");
const NotifierProvider<HideAdultController> hideAdultProvider("hideAdultProvider");
const NotifierProvider<LocaleController> localeProvider("localeProvider");

const NotifierProvider<TextListSetting> seededCatalogIdsProvider(
    "seededCatalogIdsProvider", settingFactory<TextListSetting>(setting::kSeededCatalogIds));
const NotifierProvider<BoolSetting> lifestyleListsOnProvider(
    "lifestyleListsOnProvider", settingFactory<BoolSetting>(setting::kLifestyleListsOn));
const NotifierProvider<BoolSetting> adultAgeVerifiedProvider(
    "adultAgeVerifiedProvider", settingFactory<BoolSetting>(setting::kAdultAgeVerified));
const NotifierProvider<TextSetting> lastScanSummaryProvider(
    "lastScanSummaryProvider", settingFactory<TextSetting>(setting::kLastScanSummary));
const NotifierProvider<TextSetting> replacementLastProvider(
    "replacementLastProvider", settingFactory<TextSetting>(setting::kReplacementLast));
const NotifierProvider<TimeSetting> epgLastRefreshProvider(
    "epgLastRefreshProvider", settingFactory<TimeSetting>(setting::kEpgLastRefresh));
const NotifierProvider<TimeSetting> updateLastCheckProvider(
    "updateLastCheckProvider", settingFactory<TimeSetting>(setting::kUpdateLastCheck));
const NotifierProvider<TextSetting> captionLangProvider("captionLangProvider",
                                                        settingFactory<TextSetting>(setting::kCaptionLang));
const NotifierProvider<TextSetting> captionModelProvider("captionModelProvider",
                                                         settingFactory<TextSetting>(setting::kCaptionModel));

}  // namespace solvane

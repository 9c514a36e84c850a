/*
 * Carries setting values between the preference store and the notifiers that hold them. A
 * notifier's build reads through readSetting, and its set changes the state and then hands a
 * settingChange to the store. The row macros stamp out one provider per table row, and many public
 * provider names are references to those. Settings with a class of their own get separate provider
 * objects, which kOwnClasses pairs with their rows; rowSettingHolder serves the generated ones.
 */
#include "domain/settings/settings.h"

#include "domain/roots/roots.h"
#include "l10n/app_localizations.h"

#include <limits>
#include <tuple>
#include <utility>

namespace solvane {

bool readSetting(const PreferenceStore &prefs, const TypedSettingDef<SettingKind::truth> &def) {
  // Truth rows keep their default as a number, where anything but 0 means true.
  return prefs.getBool(def.name()).value_or(def.defaultValue != 0);
}

int readSetting(const PreferenceStore &prefs, const TypedSettingDef<SettingKind::integer> &def) {
  const std::optional<qint64> v = prefs.getInt(def.name());
  // Tested while still 64 bits wide, since a cast to int first could turn a huge number into a
  // plausible one. A stored 3000000000 exceeds 2147483647 and gives the default, whereas a number
  // that fits an int but lies outside the row's range is clamped below.
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
    return static_cast<int>(def.defaultValue);
  }
  return static_cast<int>(clampSetting(def, *v));
}

std::optional<qint64> readSetting(const PreferenceStore &prefs,
                                  const TypedSettingDef<SettingKind::time> &def) {
  // The row's defaultValue plays no part for this kind: absence is itself the value.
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
  // The first tuple builds the key; the second passes std::in_place and the value to the
  // optional's constructor, so the value's own type selects the variant's alternative. The tuples
  // hold only references, which is sound because the pair is finished within this expression.
  return PreferenceChange(std::piecewise_construct, std::forward_as_tuple(def.name()),
                          std::forward_as_tuple(std::in_place, std::forward<V>(value)));
}

}  // namespace

PreferenceChange settingChange(const TypedSettingDef<SettingKind::truth> &def, bool value) {
  return changeTo(def, value);
}

PreferenceChange settingChange(const TypedSettingDef<SettingKind::integer> &def, int value) {
  // Clamped here too, so a change built directly, without going through TypedSetting::set, still
  // keeps to the range.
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
  // Clamping before setState keeps the state equal to what is stored; settingChange alone would
  // correct only the written copy.
  if constexpr (K == SettingKind::integer) value = static_cast<int>(clampSetting(def_, value));
  // Holding the shared_ptr locally keeps the store alive while setState runs.
  const std::shared_ptr<PreferenceStore> prefs = this->ref().read(prefsProvider);
  // The state gets a copy, because the value is still needed for the write, which then moves it.
  this->setState(value);
  return prefs->update({settingChange(def_, std::move(value))});
}

// The bodies of build and set are visible only in this file and the header declares these
// instantiations extern, so a new kind needs a line in both places to link.
template class TypedSetting<SettingKind::truth>;
template class TypedSetting<SettingKind::integer>;
template class TypedSetting<SettingKind::time>;
template class TypedSetting<SettingKind::text>;
template class TypedSetting<SettingKind::texts>;

// Hides the base class's set rather than overriding it, so a call through a TextSetting reference
// would skip the canonical form.
QFuture<void> LocaleController::set(std::optional<QString> locale) {
  const std::shared_ptr<PreferenceStore> prefs = ref().read(prefsProvider);
  // The state takes the code as passed and only the stored copy is canonical: after set("iw") the
  // state is "iw", while a later build reads "he".
  setState(locale);
  if (locale) locale = canonicalLanguageCode(*locale);
  return prefs->update({settingChange(setting::kLocale, std::move(locale))});
}

namespace {

// Declared without a body because it appears only inside decltype, where it maps a row's kind to
// its notifier class.
template <SettingKind K>
TypedSetting<K> typedSettingOf(const TypedSettingDef<K> &def);

template <class S, SettingKind K>
auto settingFactory(const TypedSettingDef<K> &def) {
  // Captures the row by reference, and the notifier keeps that reference as well, so the row must
  // outlive both.
  return [&def] { return std::make_unique<S>(def); };
}

// One typed setting per row; a row that a class of its own holds never
// builds its one.
namespace rows {
// A row called DataSaver becomes rows::kDataSaver over setting::kDataSaver. The key must be a
// string literal, since "Provider" is joined to it by literal concatenation.
#define SOLVANE_ROW_PROVIDER(name, key, ...)                                  \
  const NotifierProvider<decltype(typedSettingOf(setting::k##name))> k##name( \
      key "Provider", settingFactory<decltype(typedSettingOf(setting::k##name))>(setting::k##name));
SOLVANE_SETTINGS(SOLVANE_ROW_PROVIDER)
#undef SOLVANE_ROW_PROVIDER
}  // namespace rows

}  // namespace

// Expands to a chain of address comparisons, so `def` must be the table's own object; a copy with
// equal contents gets the empty holder. For a row that has its own class it still returns the
// generated notifier's holder, whose state is separate from that class's.
SettingHolder rowSettingHolder(const SettingDef &def) {
#define SOLVANE_ROW_HOLDER(name, ...) \
  if (&def == &setting::k##name) return typedSettingHolder(rows::k##name);
  SOLVANE_SETTINGS(SOLVANE_ROW_HOLDER)
#undef SOLVANE_ROW_HOLDER
  return {};
}

// A reference rather than a copy, so this name and the holder from rowSettingHolder reach the same
// provider.
const NotifierProvider<BoolSetting> &qualityOnlyProvider = rows::kQualityOnly;
const NotifierProvider<IntSetting> &minQualityProvider = rows::kMinQualityHeight;
const NotifierProvider<IntSetting> &maxLoadMsProvider = rows::kMaxLoadMs;
const NotifierProvider<BoolSetting> &scanWifiOnlyProvider = rows::kScanWifiOnly;
const NotifierProvider<BoolSetting> &autoScanProvider = rows::kAutoScan;
const NotifierProvider<BoolSetting> &dataSaverProvider = rows::kDataSaver;
const NotifierProvider<ScanConcurrency> scanConcurrencyProvider("scanConcurrencyProvider");
const NotifierProvider<TimeshiftMinutes> timeshiftMinutesProvider("timeshiftMinutesProvider");
const NotifierProvider<HideAdultController> hideAdultProvider("hideAdultProvider");
const NotifierProvider<LocaleController> localeProvider("localeProvider");

const NotifierProvider<TextListSetting> &seededCatalogIdsProvider = rows::kSeededCatalogIds;
const NotifierProvider<BoolSetting> &lifestyleListsOnProvider = rows::kLifestyleListsOn;
const NotifierProvider<BoolSetting> &adultAgeVerifiedProvider = rows::kAdultAgeVerified;
const NotifierProvider<TextSetting> &lastScanSummaryProvider = rows::kLastScanSummary;
const NotifierProvider<TextSetting> &replacementLastProvider = rows::kReplacementLast;
const NotifierProvider<TimeSetting> &epgLastRefreshProvider = rows::kEpgLastRefresh;
const NotifierProvider<TimeSetting> &updateLastCheckProvider = rows::kUpdateLastCheck;
const NotifierProvider<TextSetting> &captionLangProvider = rows::kCaptionLang;
const NotifierProvider<TextSetting> &captionModelProvider = rows::kCaptionModel;

namespace {
// Built during static initialization for the effect of construction. Each holder is made from the
// class's own provider, so setting the locale through it runs LocaleController::set.
const SettingHolderRegistration kOwnClasses[] = {
    {setting::kScanConcurrency, typedSettingHolder(scanConcurrencyProvider)},
    {setting::kTimeshiftMinutes, typedSettingHolder(timeshiftMinutesProvider)},
    {setting::kHideAdult, typedSettingHolder(hideAdultProvider)},
    {setting::kLocale, typedSettingHolder(localeProvider)},
};
}  // namespace

}  // namespace solvane

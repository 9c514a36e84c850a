#pragma once

// The typed settings: each row of the setting table (setting_table.h) read
// and written with the type of its kind, by readSetting and settingChange,
// and held by one notifier per setting that reads its key the first time it
// is used (a missing key, or one stored with another kind, gives the row's
// default) and writes it on every `set`. `set` changes the state first, so
// every watcher sees the new value at once, and then returns the store's
// write: a failed write fails the future but leaves the new state in effect
// for this run. Integers with a range are held to it when read and when set,
// so a value from an old file or a backup cannot reach a scan or the player.

#include "domain/providers/provider.h"
#include "domain/roots/preference_store.h"
#include "domain/settings/setting_holders.h"
#include "domain/settings/setting_table.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <utility>

namespace solvane {

// The value of each kind: time and text are none while absent, texts empty.
template <SettingKind K>
struct SettingValueOf;
template <>
struct SettingValueOf<SettingKind::truth> {
  using type = bool;
};
template <>
struct SettingValueOf<SettingKind::integer> {
  using type = int;
};
template <>
struct SettingValueOf<SettingKind::time> {
  using type = std::optional<qint64>;
};
template <>
struct SettingValueOf<SettingKind::text> {
  using type = std::optional<QString>;
};
template <>
struct SettingValueOf<SettingKind::texts> {
  using type = QStringList;
};
template <SettingKind K>
using SettingValue = typename SettingValueOf<K>::type;

// One key set (a value) or removed (none), as PreferenceStore::update takes it.
using PreferenceChange = std::pair<QString, std::optional<PreferenceValue>>;

// The row's value in `prefs`. An integer that does not fit an int reads as
// the default.
[[nodiscard]] bool readSetting(const PreferenceStore &prefs, const TypedSettingDef<SettingKind::truth> &def);
[[nodiscard]] int readSetting(const PreferenceStore &prefs, const TypedSettingDef<SettingKind::integer> &def);
[[nodiscard]] std::optional<qint64> readSetting(const PreferenceStore &prefs,
                                                const TypedSettingDef<SettingKind::time> &def);
[[nodiscard]] std::optional<QString> readSetting(const PreferenceStore &prefs,
                                                 const TypedSettingDef<SettingKind::text> &def);
[[nodiscard]] QStringList readSetting(const PreferenceStore &prefs,
                                      const TypedSettingDef<SettingKind::texts> &def);

// The change that stores `value` (none removes the key; integers held to
// their range). Several changes given to one PreferenceStore::update land in
// one write.
[[nodiscard]] PreferenceChange settingChange(const TypedSettingDef<SettingKind::truth> &def, bool value);
[[nodiscard]] PreferenceChange settingChange(const TypedSettingDef<SettingKind::integer> &def, int value);
[[nodiscard]] PreferenceChange settingChange(const TypedSettingDef<SettingKind::time> &def,
                                             std::optional<qint64> value);
[[nodiscard]] PreferenceChange settingChange(const TypedSettingDef<SettingKind::text> &def,
                                             std::optional<QString> value);
[[nodiscard]] PreferenceChange settingChange(const TypedSettingDef<SettingKind::texts> &def,
                                             QStringList value);

template <SettingKind K>
class TypedSetting : public Notifier<SettingValue<K>> {
 public:
  static constexpr SettingKind kKind = K;
  explicit TypedSetting(const TypedSettingDef<K> &def) : def_(def) {}
  QFuture<void> set(SettingValue<K> value);
  [[nodiscard]] const TypedSettingDef<K> &def() const { return def_; }
  [[nodiscard]] QString key() const { return def_.name(); }

 protected:
  SettingValue<K> build() override;

 private:
  const TypedSettingDef<K> &def_;
};

extern template class TypedSetting<SettingKind::truth>;
extern template class TypedSetting<SettingKind::integer>;
extern template class TypedSetting<SettingKind::time>;
extern template class TypedSetting<SettingKind::text>;
extern template class TypedSetting<SettingKind::texts>;

using BoolSetting = TypedSetting<SettingKind::truth>;
using IntSetting = TypedSetting<SettingKind::integer>;
using TimeSetting = TypedSetting<SettingKind::time>;
using TextSetting = TypedSetting<SettingKind::text>;
using TextListSetting = TypedSetting<SettingKind::texts>;

class ScanConcurrency : public IntSetting {
 public:
  ScanConcurrency() : IntSetting(setting::kScanConcurrency) {}
};

class TimeshiftMinutes : public IntSetting {
 public:
  TimeshiftMinutes() : IntSetting(setting::kTimeshiftMinutes) {}
};

class HideAdultController : public BoolSetting {
 public:
  HideAdultController() : BoolSetting(setting::kHideAdult) {}
};

// The language chosen by the user (a bare language code), or none to follow
// the device. The stored code is kept as it is, even when it is not one of
// the supported languages; resolution happens where it is used.
class LocaleController : public TextSetting {
 public:
  LocaleController() : TextSetting(setting::kLocale) {}
  // None removes the key; a code is written in its current form ("iw" as "he").
  QFuture<void> set(std::optional<QString> locale);
};

// A value of each kind as QML and the setting holders carry it: none as a
// null QVariant.
template <SettingKind K>
[[nodiscard]] QVariant toVariant(const SettingValue<K> &value) {
  if constexpr (K == SettingKind::time || K == SettingKind::text) {
    return value ? QVariant::fromValue(*value) : QVariant();
  } else {
    return QVariant::fromValue(value);
  }
}
template <SettingKind K>
[[nodiscard]] SettingValue<K> fromVariant(const QVariant &v) {
  if constexpr (K == SettingKind::truth) {
    return v.toBool();
  } else if constexpr (K == SettingKind::integer) {
    return v.toInt();
  } else if constexpr (K == SettingKind::time) {
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
  } else if constexpr (K == SettingKind::text) {
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
  } else {
    return v.toStringList();
  }
}

// The holder over the notifier of a typed setting, or of a class derived
// from one (its own `set` is the one called).
template <class S>
SettingHolder typedSettingHolder(const NotifierProvider<S> &provider) {
  using Value = typename NotifierProvider<S>::Value;
  return SettingHolder{.provider = &provider,
                       .read =
                           [&provider](ProviderScope &scope) {
                             const Value v = scope.read(provider);
                             if constexpr (std::is_same_v<Value, SettingValue<S::kKind>>) {
                               return toVariant<S::kKind>(v);
                             } else {
                               return toVariant<S::kKind>(*v);
                             }
                           },
                       .set =
                           [&provider](ProviderScope &scope, const QVariant &v) {
                             return scope.notifier(provider).set(fromVariant<S::kKind>(v));
                           },
                       .listen =
                           [&provider](ProviderScope &scope, std::function<void()> f) {
                             return scope.listen(provider, [f = std::move(f)](const std::optional<Value> &,
                                                                              const Value &) { f(); });
                           }};
}

extern const NotifierProvider<BoolSetting> &qualityOnlyProvider;
extern const NotifierProvider<IntSetting> &minQualityProvider;
extern const NotifierProvider<IntSetting> &maxLoadMsProvider;
extern const NotifierProvider<BoolSetting> &scanWifiOnlyProvider;
extern const NotifierProvider<BoolSetting> &autoScanProvider;
extern const NotifierProvider<BoolSetting> &dataSaverProvider;
extern const NotifierProvider<ScanConcurrency> scanConcurrencyProvider;
extern const NotifierProvider<TimeshiftMinutes> timeshiftMinutesProvider;
extern const NotifierProvider<HideAdultController> hideAdultProvider;
extern const NotifierProvider<LocaleController> localeProvider;

// Kept by the start-up job, the adult section, health, the guide, update and
// captions.
extern const NotifierProvider<TextListSetting> &seededCatalogIdsProvider;
extern const NotifierProvider<BoolSetting> &lifestyleListsOnProvider;
extern const NotifierProvider<BoolSetting> &adultAgeVerifiedProvider;
extern const NotifierProvider<TextSetting> &lastScanSummaryProvider;
extern const NotifierProvider<TextSetting> &replacementLastProvider;
extern const NotifierProvider<TimeSetting> &epgLastRefreshProvider;
extern const NotifierProvider<TimeSetting> &updateLastCheckProvider;
extern const NotifierProvider<TextSetting> &captionLangProvider;
extern const NotifierProvider<TextSetting> &captionModelProvider;

}  // namespace solvane

#pragma once

// Every setting of the program, declared once: its preference key, kind,
// default, range and whether the backup file carries it. The typed settings
// (settings.h), the range clamp, the backup's key list and the backup
// reader's type check all read this table; a key that is not in it is not a
// setting.
//
// Columns of SOLVANE_SETTINGS:
//   name     C++ name: prefkeys::k<name> (the key) and setting::k<name> (the row)
//   key      the key in "preferences.json" and in the backup's "settings"
//   kind     truth (JSON true/false), integer (a JSON integer held in an int),
//            time (ms since the epoch, a JSON integer), text (a string),
//            texts (an array of strings)
//   default  truth and integer only; {} for the others: time and text are
//            absent, texts empty, by default
//   range    between(min, max) for an integer held to it, else {}
//   backup   carried or local; the carried rows stand in the backup file's order

#include "domain/roots/preference_store.h"
#include "domain/settings/setting_ranges.h"

#include <optional>
#include <string_view>

// clang-format off
//  name               key                  kind      default  range                 backup
#define SOLVANE_SETTINGS(X)                                                                      \
  X(Locale,            "locale",            text,     {},      {},                   carried)    \
  X(HideAdult,         "hideAdult",         truth,    true,    {},                   carried)    \
  X(AdultAgeVerified,  "adultAgeVerified",  truth,    false,   {},                   carried)    \
  X(AutoScan,          "autoScan",          truth,    true,    {},                   carried)    \
  X(ScanWifiOnly,      "scanWifiOnly",      truth,    true,    {},                   carried)    \
  X(ScanConcurrency,   "scanConcurrency",   integer,  48,      between(1, 128),      carried)    \
  X(TimeshiftMinutes,  "timeshiftMinutes",  integer,  30,      between(1, 240),      carried)    \
  X(DataSaver,         "dataSaver",         truth,    false,   {},                   carried)    \
  X(QualityOnly,       "qualityOnly",       truth,    true,    {},                   carried)    \
  X(MinQualityHeight,  "minQualityHeight",  integer,  0,       between(0, 4320),     carried)    \
  X(MaxLoadMs,         "maxLoadMs",         integer,  5000,    between(500, 60000),  carried)    \
  X(EpgManualUrls,     "epgManualUrls",     texts,    {},      {},                   carried)    \
  X(LockedGroups,      "lockedGroups",      texts,    {},      {},                   carried)    \
  X(LockedChannels,    "lockedChannels",    texts,    {},      {},                   carried)    \
  X(ParentalPinHash,   "parentalPinHash",   text,     {},      {},                   carried)    \
  X(ParentalPinSalt,   "parentalPinSalt",   text,     {},      {},                   carried)    \
  X(TvMode,            "tvMode",            truth,    false,   {},                   local)      \
  X(SeededCatalogIds,  "seededCatalogIds",  texts,    {},      {},                   local)      \
  X(LifestyleListsOn,  "lifestyleListsOn",  truth,    false,   {},                   local)      \
  X(LastScanSummary,   "lastScanSummary",   text,     {},      {},                   local)      \
  X(ReplacementLast,   "replacementLast",   text,     {},      {},                   local)      \
  X(CaptionLang,       "captionLang",       text,     {},      {},                   local)      \
  X(CaptionModel,      "captionModel",      text,     {},      {},                   local)      \
  X(EpgLastRefresh,    "epgLastRefresh",    time,     {},      {},                   local)      \
  X(RecordingsDir,     "recordingsDir",     text,     {},      {},                   local)      \
  X(UpdateLastCheck,   "updateLastCheck",   time,     {},      {},                   local)
// clang-format on

namespace solvane {

enum class SettingKind { truth, integer, time, text, texts };
enum class SettingBackup { local, carried };

[[nodiscard]] constexpr std::optional<IntRange> between(qint64 min, qint64 max) { return IntRange{min, max}; }

struct SettingDef {
  const char *key;
  SettingKind kind;
  qint64 defaultValue;  // truth (0 or 1) and integer
  std::optional<IntRange> range;
  SettingBackup backup;

  [[nodiscard]] QString name() const { return QString::fromLatin1(key); }
  [[nodiscard]] bool carried() const { return backup == SettingBackup::carried; }
};

// A row whose kind the compiler knows, so a typed setting can only be built
// over a row of its own kind.
template <SettingKind K>
struct TypedSettingDef : SettingDef {};

namespace setting {
#define SOLVANE_SETTING_ROW(name, key, kind, def, range, backup) \
  inline constexpr TypedSettingDef<SettingKind::kind> k##name{   \
      {key, SettingKind::kind, def, range, SettingBackup::backup}};
SOLVANE_SETTINGS(SOLVANE_SETTING_ROW)
#undef SOLVANE_SETTING_ROW
}  // namespace setting

// The rows in table order.
inline constexpr const SettingDef *kSettingTable[] = {
#define SOLVANE_SETTING_ENTRY(name, ...) &setting::k##name,
    SOLVANE_SETTINGS(SOLVANE_SETTING_ENTRY)
#undef SOLVANE_SETTING_ENTRY
};

namespace detail {
[[nodiscard]] consteval bool settingKeysAreUnique() {
  for (const SettingDef *a : kSettingTable) {
    int same = 0;
    for (const SettingDef *b : kSettingTable) same += std::string_view(a->key) == std::string_view(b->key);
    if (same != 1) return false;
  }
  return true;
}
[[nodiscard]] consteval bool settingRangesHold() {
  for (const SettingDef *d : kSettingTable) {
    if (!d->range) continue;
    if (d->kind != SettingKind::integer || d->range->min > d->range->max) return false;
    if (d->defaultValue < d->range->min || d->defaultValue > d->range->max) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::settingKeysAreUnique(), "a key is declared twice");
static_assert(detail::settingRangesHold(), "a range on a row that is no integer, or a default outside it");

// The row of `key`, or none for a key that is not a setting.
[[nodiscard]] const SettingDef *findSetting(std::string_view key);

// `value` held to the row's range (unchanged without one).
[[nodiscard]] qint64 clampSetting(const SettingDef &def, qint64 value);

// Whether `value` has the JSON type of the row's kind.
[[nodiscard]] bool isOfKind(const SettingDef &def, const PreferenceValue &value);

}  // namespace solvane

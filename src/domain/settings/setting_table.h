#pragma once

// Every setting of the program, declared once: its preference key, kind,
// default, range, whether the backup file carries it and its row on the
// settings page. The typed settings (settings.h, one made for each row that
// no class of its own holds), the range clamp, the backup's key list, the
// backup reader's type check, the settings page's rows and the refresh
// after a restore (setting_holders.h) all read this table; a key that is
// not in it is not a setting. A new setting is a row here and, when the
// page shows it, its texts.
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
//   screen   {} when the settings page shows no row of it, else its section,
//            place, texts and choices (setting_screen.h)

#include "domain/roots/preference_store.h"
#include "domain/settings/setting_ranges.h"
#include "domain/settings/setting_screen.h"

#include <optional>
#include <string_view>
#include <vector>

// clang-format off
//  name               key                  kind      default  range                 backup
//    screen
#define SOLVANE_SETTINGS(X)                                                                        \
  X(Locale,            "locale",            text,     {},      {},                   carried,       \
    {})                                                                                            \
  X(HideAdult,         "hideAdult",         truth,    true,    {},                   carried,       \
    shown(contentFilter, 1, "hideAdult", "settingsHideAdult").then(pinToTurnOff))                  \
  X(AdultAgeVerified,  "adultAgeVerified",  truth,    false,   {},                   carried,       \
    {})                                                                                            \
  X(AutoScan,          "autoScan",          truth,    true,    {},                   carried,       \
    shown(channelCheck, 1, "autoScan", "settingsAutoCheck").then(rescheduleScan))                  \
  X(ScanWifiOnly,      "scanWifiOnly",      truth,    true,    {},                   carried,       \
    shown(channelCheck, 5, "wifiOnly", "settingsWifiOnly").then(rescheduleScan))                   \
  X(ScanConcurrency,   "scanConcurrency",   integer,  48,      between(1, 128),      carried,       \
    shown(channelCheck, 6, "concurrency", "settingsParallel")                                      \
        .offering(choices(number, {8, 16, 32, 48, 64}).offeringCurrent()))                         \
  X(TimeshiftMinutes,  "timeshiftMinutes",  integer,  30,      between(1, 240),      carried,       \
    shown(player, 2, "timeshift", "settingsRewind")                                                \
        .offering(choices(minutes, {15, 30, 60, 90}).offeringCurrent()))                           \
  X(DataSaver,         "dataSaver",         truth,    false,   {},                   carried,       \
    shown(player, 1, "dataSaver", "settingsDataSaver"))                                            \
  X(QualityOnly,       "qualityOnly",       truth,    true,    {},                   carried,       \
    shown(channelCheck, 2, "qualityOnly", "settingsQualityOnly"))                                  \
  X(MinQualityHeight,  "minQualityHeight",  integer,  0,       between(0, 4320),     carried,       \
    shown(channelCheck, 3, "minQuality", "settingsMinQuality")                                     \
        .offering(choices(height, {0, 480, 720, 1080})).whileOn("qualityOnly"))                    \
  X(MaxLoadMs,         "maxLoadMs",         integer,  5000,    between(500, 60000),  carried,       \
    shown(channelCheck, 4, "maxLoad", "settingsMaxLoad")                                           \
        .offering(choices(loadTime, {2500, 5000, 8000})).whileOn("qualityOnly"))                   \
  X(EpgManualUrls,     "epgManualUrls",     texts,    {},      {},                   carried,  {})  \
  X(LockedGroups,      "lockedGroups",      texts,    {},      {},                   carried,  {})  \
  X(LockedChannels,    "lockedChannels",    texts,    {},      {},                   carried,  {})  \
  X(ParentalPinHash,   "parentalPinHash",   text,     {},      {},                   carried,  {})  \
  X(ParentalPinSalt,   "parentalPinSalt",   text,     {},      {},                   carried,  {})  \
  X(TvMode,            "tvMode",            truth,    false,   {},                   local,         \
    shown(tvMode, 1, "tvMode", "settingsTvMode").then(fullScreen).withIcon("tv"))                  \
  X(SeededCatalogIds,  "seededCatalogIds",  texts,    {},      {},                   local,    {})  \
  X(LifestyleListsOn,  "lifestyleListsOn",  truth,    false,   {},                   local,    {})  \
  X(LastScanSummary,   "lastScanSummary",   text,     {},      {},                   local,    {})  \
  X(ReplacementLast,   "replacementLast",   text,     {},      {},                   local,    {})  \
  X(CaptionLang,       "captionLang",       text,     {},      {},                   local,    {})  \
  X(CaptionModel,      "captionModel",      text,     {},      {},                   local,    {})  \
  X(EpgLastRefresh,    "epgLastRefresh",    time,     {},      {},                   local,    {})  \
  X(RecordingsDir,     "recordingsDir",     text,     {},      {},                   local,    {})  \
  X(UpdateLastCheck,   "updateLastCheck",   time,     {},      {},                   local,    {})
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
  SettingScreen screen;

  [[nodiscard]] QString name() const { return QString::fromLatin1(key); }
  [[nodiscard]] bool carried() const { return backup == SettingBackup::carried; }
};

// A row whose kind the compiler knows, so a typed setting can only be built
// over a row of its own kind.
template <SettingKind K>
struct TypedSettingDef : SettingDef {};

namespace setting {
namespace screen_words {
using enum SettingSection;
using enum ChoiceLabels;
using enum SettingEffect;
}  // namespace screen_words
using namespace screen_words;
#define SOLVANE_SETTING_ROW(name, key, kind, def, range, backup, screen) \
  inline constexpr TypedSettingDef<SettingKind::kind> k##name{           \
      {key, SettingKind::kind, def, range, SettingBackup::backup, screen}};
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
// A shown row is a switch (truth) or a drop-down with choices (integer), its
// place in its section is its own and a row it follows is a truth row.
[[nodiscard]] consteval bool settingScreenRowsHold() {
  for (const SettingDef *d : kSettingTable) {
    const SettingScreen &s = d->screen;
    if (!s.shown()) continue;
    if (!s.tile || !s.title) return false;
    if (d->kind == SettingKind::integer ? s.choices.count == 0 : d->kind != SettingKind::truth) return false;
    for (const SettingDef *e : kSettingTable) {
      // By key: the addresses of two rows are no constant under the sanitizers.
      if (std::string_view(e->key) != std::string_view(d->key) && e->screen.section == s.section &&
          e->screen.position == s.position)
        return false;
    }
    if (s.shownWhile) {
      bool found = false;
      for (const SettingDef *e : kSettingTable)
        found = found || (std::string_view(e->key) == s.shownWhile && e->kind == SettingKind::truth);
      if (!found) return false;
    }
  }
  return true;
}
}  // namespace detail
static_assert(detail::settingKeysAreUnique(), "a key is declared twice");
static_assert(detail::settingScreenRowsHold(),
              "a shown row that is neither a switch nor a drop-down, shares its place, or follows no switch");
static_assert(detail::settingRangesHold(), "a range on a row that is no integer, or a default outside it");

// The row of `key`, or none for a key that is not a setting.
[[nodiscard]] const SettingDef *findSetting(std::string_view key);

// `value` held to the row's range (unchanged without one).
[[nodiscard]] qint64 clampSetting(const SettingDef &def, qint64 value);

// The rows the settings page shows in `section`, in their order there.
[[nodiscard]] std::vector<const SettingDef *> settingsShownIn(SettingSection section);

// Whether `value` has the JSON type of the row's kind.
[[nodiscard]] bool isOfKind(const SettingDef &def, const PreferenceValue &value);

}  // namespace solvane

#pragma once

// Every preference key of the program, with its owner. Types and values when
// absent are documented at the owner; the backup file carries the keys of
// kBackupPreferenceKeys.

namespace solvane::prefkeys {

// Settings (settings.h).
inline constexpr char kLocale[] = "locale";                      // text; absent = follow the device
inline constexpr char kHideAdult[] = "hideAdult";                // bool, true
inline constexpr char kQualityOnly[] = "qualityOnly";            // bool, true
inline constexpr char kMinQualityHeight[] = "minQualityHeight";  // int, 0
inline constexpr char kMaxLoadMs[] = "maxLoadMs";                // int, 5000
inline constexpr char kScanWifiOnly[] = "scanWifiOnly";          // bool, true
inline constexpr char kAutoScan[] = "autoScan";                  // bool, true
inline constexpr char kDataSaver[] = "dataSaver";                // bool, false
inline constexpr char kScanConcurrency[] = "scanConcurrency";    // int, 48
inline constexpr char kTimeshiftMinutes[] = "timeshiftMinutes";  // int, 30
inline constexpr char kTvMode[] = "tvMode";                      // bool, false (TvModeSetting)

// Start-up job.
inline constexpr char kSeededCatalogIds[] = "seededCatalogIds";  // list of texts, empty
inline constexpr char kLifestyleListsOn[] = "lifestyleListsOn";  // bool; absent until done once

// Adult section and parental lock.
inline constexpr char kAdultAgeVerified[] = "adultAgeVerified";  // bool, false
inline constexpr char kLockedGroups[] = "lockedGroups";          // list of texts, empty
inline constexpr char kLockedChannels[] = "lockedChannels";      // list of texts, empty
inline constexpr char kParentalPinHash[] = "parentalPinHash";    // text; absent = no PIN
inline constexpr char kParentalPinSalt[] = "parentalPinSalt";    // text; absent

// Health, captions, guide, recordings and update (owned by those features).
inline constexpr char kLastScanSummary[] = "lastScanSummary";
inline constexpr char kReplacementLast[] = "replacementLast";
inline constexpr char kCaptionLang[] = "captionLang";
inline constexpr char kCaptionModel[] = "captionModel";
inline constexpr char kEpgLastRefresh[] = "epgLastRefresh";
inline constexpr char kEpgManualUrls[] = "epgManualUrls";
inline constexpr char kRecordingsDir[] = "recordingsDir";
inline constexpr char kUpdateLastCheck[] = "updateLastCheck";

// In the backup file's order.
inline constexpr const char *kBackupPreferenceKeys[] = {
    kLocale,           kHideAdult,      kAdultAgeVerified, kAutoScan,         kScanWifiOnly, kScanConcurrency,
    kTimeshiftMinutes, kDataSaver,      kQualityOnly,      kMinQualityHeight, kMaxLoadMs,    kEpgManualUrls,
    kLockedGroups,     kLockedChannels, kParentalPinHash,  kParentalPinSalt,
};

}  // namespace solvane::prefkeys

#pragma once

// The settings of the application core: each is one preference key held by
// one notifier that reads the key the first time it is used (a missing key,
// or one stored with another type, gives the default) and writes it on every
// `set`. `set` changes the state first, so every watcher sees the new value
// at once, and then returns the store's write: a failed write fails the
// future but leaves the new state in effect for this run. The integer
// settings with a range (settingRange) are held to it when read and when set,
// so a value from an old file or a backup cannot reach a scan or the player.

#include "domain/providers/provider.h"
#include "domain/settings/setting_ranges.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace solvane {

class BoolSetting : public Notifier<bool> {
 public:
  BoolSetting(QString key, bool defaultValue) : key_(std::move(key)), default_(defaultValue) {}
  QFuture<void> set(bool value);
  [[nodiscard]] const QString &key() const { return key_; }

 protected:
  bool build() override;

 private:
  QString key_;
  bool default_;
};

class IntSetting : public Notifier<int> {
 public:
  IntSetting(QString key, int defaultValue) : key_(std::move(key)), default_(defaultValue) {}
  QFuture<void> set(int value);
  [[nodiscard]] const QString &key() const { return key_; }

 protected:
  int build() override;

 private:
  QString key_;
  int default_;
};

// A text; none while the key is absent, and set(none) removes the key.
class TextSetting : public Notifier<std::optional<QString>> {
 public:
  explicit TextSetting(QString key) : key_(std::move(key)) {}
  QFuture<void> set(std::optional<QString> value);
  [[nodiscard]] const QString &key() const { return key_; }

 protected:
  std::optional<QString> build() override;

 private:
  QString key_;
};

// A list of texts; empty while the key is absent.
class TextListSetting : public Notifier<QStringList> {
 public:
  explicit TextListSetting(QString key) : key_(std::move(key)) {}
  QFuture<void> set(QStringList value);
  [[nodiscard]] const QString &key() const { return key_; }

 protected:
  QStringList build() override;

 private:
  QString key_;
};

// A moment in milliseconds since the epoch (a 64-bit integer); none while the
// key is absent.
class TimeSetting : public Notifier<std::optional<qint64>> {
 public:
  explicit TimeSetting(QString key) : key_(std::move(key)) {}
  QFuture<void> set(qint64 msSinceEpoch);
  [[nodiscard]] const QString &key() const { return key_; }

 protected:
  std::optional<qint64> build() override;

 private:
  QString key_;
};

class ScanConcurrency : public IntSetting {
 public:
  ScanConcurrency();
};

class TimeshiftMinutes : public IntSetting {
 public:
  TimeshiftMinutes();
};

class HideAdultController : public BoolSetting {
 public:
  HideAdultController();
};

// The language chosen by the user (a bare language code), or none to follow
// the device. The stored code is kept as it is, even when it is not one of
// the supported languages; resolution happens where it is used.
class LocaleController : public Notifier<std::optional<QString>> {
 public:
  // None removes the key; a code is written in its current form ("iw" as "he").
  QFuture<void> set(std::optional<QString> locale);

 protected:
  std::optional<QString> build() override;
};

extern const NotifierProvider<BoolSetting> qualityOnlyProvider;            // "qualityOnly", true
extern const NotifierProvider<IntSetting> minQualityProvider;              // "minQualityHeight", 0
extern const NotifierProvider<IntSetting> maxLoadMsProvider;               // "maxLoadMs", 5000
extern const NotifierProvider<BoolSetting> scanWifiOnlyProvider;           // "scanWifiOnly", true
extern const NotifierProvider<BoolSetting> autoScanProvider;               // "autoScan", true
extern const NotifierProvider<BoolSetting> dataSaverProvider;              // "dataSaver", false
extern const NotifierProvider<ScanConcurrency> scanConcurrencyProvider;    // 48
extern const NotifierProvider<TimeshiftMinutes> timeshiftMinutesProvider;  // 30
extern const NotifierProvider<HideAdultController> hideAdultProvider;      // true
extern const NotifierProvider<LocaleController> localeProvider;            // none

// Kept by the start-up job, the adult section, health, the guide, update and
// captions.
extern const NotifierProvider<TextListSetting> seededCatalogIdsProvider;  // "seededCatalogIds", empty
extern const NotifierProvider<BoolSetting> lifestyleListsOnProvider;      // "lifestyleListsOn", false
extern const NotifierProvider<BoolSetting> adultAgeVerifiedProvider;      // "adultAgeVerified", false
extern const NotifierProvider<TextSetting> lastScanSummaryProvider;       // "lastScanSummary", none
extern const NotifierProvider<TextSetting> replacementLastProvider;       // "replacementLast", none
extern const NotifierProvider<TimeSetting> epgLastRefreshProvider;        // "epgLastRefresh", none
extern const NotifierProvider<TimeSetting> updateLastCheckProvider;       // "updateLastCheck", none
extern const NotifierProvider<TextSetting> captionLangProvider;           // "captionLang", none
extern const NotifierProvider<TextSetting> captionModelProvider;          // "captionModel", none

}  // namespace solvane

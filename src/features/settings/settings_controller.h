#pragma once

#include "core/file_failure.h"
#include "domain/graph/provider_controller.h"
#include "domain/settings/setting_table.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class QQuickItem;

namespace solvane {

class AppLocalizations;

// The settings tab for QML: every setting's current value and setter, the
// guide, parental and backup cards. The page keeps no copy of a setting:
// each property reads its provider. Flows started here catch their
// failures: a failure the user must know of becomes a `snack`, the rest is
// logged. The base is named in full so the QML type information finds it.
class SettingsController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString language READ language NOTIFY changed)  // "" = the device's
  // The rows of the setting table the page shows, by key: tile (object
  // name), control ("switch" or "choice"), title, subtitle, value, choices
  // ([{value, label}]), otherLabel (a stored value none of the choices
  // names), leftToRight, shown.
  Q_PROPERTY(QVariantMap rows READ rows NOTIFY changed)
  // The row keys of each section in page order: player, channelCheck,
  // tvMode, contentFilter.
  Q_PROPERTY(QVariantMap sections READ sections CONSTANT)
  Q_PROPERTY(bool adultOpen READ adultOpen NOTIFY changed)
  Q_PROPERTY(bool guideRefreshing READ guideRefreshing NOTIFY changed)
  Q_PROPERTY(QString guideStatus READ guideStatus NOTIFY changed)
  Q_PROPERTY(bool guideFailed READ guideFailed NOTIFY changed)
  Q_PROPERTY(QString guideFailureNote READ guideFailureNote NOTIFY changed)
  Q_PROPERTY(QStringList manualGuideUrls READ manualGuideUrls NOTIFY changed)
  Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
  Q_PROPERTY(QString lockedGroupsText READ lockedGroupsText NOTIFY changed)
  // [{key, name, locked}] of the shown channels' category groups.
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
  Q_PROPERTY(QString version READ version CONSTANT)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit SettingsController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~SettingsController() override;

  [[nodiscard]] QString language() const { return language_; }
  [[nodiscard]] QVariantMap rows() const { return rows_; }
  [[nodiscard]] static QVariantMap sections();
  [[nodiscard]] bool adultOpen() const { return adultOpen_; }
  [[nodiscard]] bool guideRefreshing() const { return guideRefreshing_; }
  [[nodiscard]] QString guideStatus() const { return guideStatus_; }
  [[nodiscard]] bool guideFailed() const { return guideFailed_; }
  // Why the last guide refresh failed, when it did.
  [[nodiscard]] QString guideFailureNote() const { return guideFailureNote_; }
  [[nodiscard]] QStringList manualGuideUrls() const { return manualUrls_; }
  [[nodiscard]] bool hasPin() const { return hasPin_; }
  [[nodiscard]] QString lockedGroupsText() const { return lockedGroupsText_; }
  [[nodiscard]] QVariantList groups() const { return groups_; }
  [[nodiscard]] static QString version();

  Q_INVOKABLE void setLanguage(const QString &code);
  // Stores a row's value; what else the change does stands in its row
  // (a PIN asked in the window of `context`, a scan scheduled, full screen).
  Q_INVOKABLE void setSetting(const QString &key, const QVariant &value, QQuickItem *context);
  Q_INVOKABLE void clearHistory();

  Q_INVOKABLE void refreshGuide();
  Q_INVOKABLE bool isGuideUrl(const QString &text) const;
  // Adds the trimmed address, then refreshes the guide.
  Q_INVOKABLE void addGuideUrl(const QString &text);
  Q_INVOKABLE void removeGuideUrl(const QString &url);

  Q_INVOKABLE void changePin(QQuickItem *context);
  Q_INVOKABLE void setGroupLocked(const QString &key, bool locked, QQuickItem *context);
  Q_INVOKABLE void turnOffLock(QQuickItem *context);

  // Builds the backup text; `backupReady` then offers the file name to save under.
  Q_INVOKABLE void prepareBackup();
  Q_INVOKABLE void saveBackup(const QUrl &file);
  Q_INVOKABLE void restoreBackup(const QUrl &file, QQuickItem *context);
  // Looks for the log file; `logReady` follows when there is one.
  Q_INVOKABLE void prepareLog();
  Q_INVOKABLE void saveLog(const QUrl &file);

 signals:
  void changed();
  void snack(const QString &text);
  // TV mode was switched: the window should enter or leave full screen.
  void fullScreenRequested(bool on);
  // The file offered in the save dialog: the name in the documents folder.
  void backupReady(const QUrl &file);
  void logReady(const QUrl &file);

 private:
  void update() override;
  [[nodiscard]] const AppLocalizations &localizations() const;
  [[nodiscard]] QString text(const char *key) const;
  [[nodiscard]] QString writeFailedText(const QUrl &file, FileFailure failure) const;

  [[nodiscard]] static QVariantMap rowOf(const AppLocalizations &l, const SettingDef &def,
                                         const QVariant &value, bool shown);
  QCoro::Task<void> runBehindPin(const SettingDef *def, QVariant value, QQuickItem *context);
  QCoro::Task<void> runClearHistory();
  QCoro::Task<void> runAddGuideUrl(QString url);
  QCoro::Task<void> runChangePin(QQuickItem *context);
  QCoro::Task<void> runGroupLocked(QString key, bool locked, QQuickItem *context);
  QCoro::Task<void> runTurnOffLock(QQuickItem *context);
  QCoro::Task<void> runPrepareBackup();
  QCoro::Task<void> runRestore(QUrl file, QQuickItem *context);
  QCoro::Task<void> runPrepareLog();

  QString language_;
  QVariantMap rows_;
  bool adultOpen_ = false;
  bool guideRefreshing_ = false;
  QString guideStatus_;
  bool guideFailed_ = false;
  QString guideFailureNote_;
  QStringList manualUrls_;
  bool hasPin_ = false;
  QString lockedGroupsText_;
  QVariantList groups_;
  QString backupText_;
  QString logFile_;
};

}  // namespace solvane

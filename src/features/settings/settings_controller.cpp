/*
 * Backs the settings page: it turns stored settings, guide state, parental lock and channel groups
 * into values for QML, and runs the page's commands. The constructor subscribes to the providers
 * and to the holder of each setting shown on screen, and update() rebuilds the page state from
 * them before it emits changed(). Commands mostly write through a provider or holder and let that
 * path bring the new state back. Those that must wait, for a PIN, the database or a file, run as
 * detached coroutines which hold a QPointer wherever they touch the controller after a suspension.
 * Backup and log export take two steps: prepare emits a suggested file, and save writes to the
 * file the user chose.
 */
#include "features/settings/settings_controller.h"

#include "components/parental_lock.h"
#include "core/app_log.h"
#include "core/background_scan.h"
#include "core/detach.h"
#include "core/error.h"
#include "core/file_failure.h"
#include "data/db/app_database.h"
#include "data/db/database_exception.h"
#include "domain/backup/backup.h"
#include "domain/channels/channel_filter.h"
#include "domain/channels/group_names.h"
#include "domain/graph/adult_controller.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/epg_controller.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
#include "domain/settings/setting_holders.h"
#include "domain/settings/settings.h"
#include "domain/settings/settings_page.h"
#include "domain/settings/tv_mode.h"
#include "domain/sources/sources_screen.h"
#include "domain/startup/settings_actions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoro/QCoroFuture>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace solvane {

namespace {

// [{value, label}] for a drop-down.
QVariantList toChoices(const QList<int> &values, const std::function<QString(int)> &label) {
  QVariantList out;
  for (int v : values)
    out.append(QVariantMap{{QStringLiteral("value"), v}, {QStringLiteral("label"), label(v)}});
  return out;
}

// Writes `bytes` to a chosen local file through a temporary name; why not
// when it cannot (the system's own text goes to the log).
std::optional<FileFailure> writeChosenFile(const QUrl &file, const QByteArray &bytes) {
  // A URL that is not a local file is passed on as its plain text, so opening it can fail and be
  // reported like any other write error.
  const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
  // QSaveFile leaves an existing target untouched until commit() succeeds. Returning early
  // destroys `out` and discards the temporary file.
  QSaveFile out(path);
  // commit() answers true after its own flush failed (a full disk): flush first.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() || !out.commit()) {
    AppLog::write(QStringLiteral("settings: cannot write ") + path + QStringLiteral(": ") +
                  out.errorString());
    return fileFailure(out, FileAccess::write);
  }
  return std::nullopt;
}

// A failed restore in the kinds a message names: the settings file or the
// database could not be written.
FileFailure restoreFailure(const std::exception_ptr &failure) {
  // Rethrowing is the way to sort an exception_ptr by its type. The last handler catches the rest,
  // so nothing leaves this function.
  try {
    std::rethrow_exception(failure);
  } catch (const PreferenceStoreError &e) {
    return e.failure();
  } catch (const DatabaseException &e) {
    // The low byte is SQLite's primary result code; extended codes add detail above it.
    // SQLITE_READONLY_DBMOVED is 1032, and 1032 & 0xff gives 8, which is SQLITE_READONLY.
    switch (e.sqliteCode() & 0xff) {
      case SQLITE_READONLY: return FileFailure::readOnly;
      case SQLITE_FULL: return FileFailure::diskFull;
      case SQLITE_PERM:
      case SQLITE_AUTH: return FileFailure::noPermission;
      default: return FileFailure::other;
    }
  } catch (...) {
    return FileFailure::other;
  }
}

QUrl suggestedFile(const QString &name) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The documents folder may be unset or may not exist on disk; the home folder then keeps the
  // suggestion usable as a starting point.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

}  // namespace

SettingsController::SettingsController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  registerQmlTasks();
  watch(localeProvider);
  if (scope) {
    for (const SettingDef *def : kSettingTable) {
      if (!def->screen.shown()) continue;
      // Each holder is tried on its own, so one that throws is noted and the settings after it are
      // still subscribed.
      try {
        keep(settingHolder(*def).listen(*scope, [this] { queueUpdate(); }));
      } catch (...) {
        noteFailure(std::current_exception());
      }
    }
  }
  watch(adultProvider);
  watch(epgControllerProvider);
  watch(manualEpgUrlsProvider);
  watch(parentalProvider);
  watch(channelsProvider);
  watch(localizationsProvider);
  recomputeNow();
}

SettingsController::~SettingsController() = default;

// Returns a reference, using the fallback language when there is no scope or the read throws.
// update() does the same with readSafely, while this const method catches for itself.
const AppLocalizations &SettingsController::localizations() const {
  ProviderScope *s = scope();
  const AppLocalizations *l = nullptr;
  try {
    if (s) l = s->read(localizationsProvider);
  } catch (...) {
    logSwallowed("settings texts");
    l = nullptr;
  }
  return l ? *l : AppLocalizations::forLanguage(kFallbackLanguage);
}

QString SettingsController::text(const char *key) const {
  return localizations().text(QString::fromLatin1(key));
}

void SettingsController::update() {
  const auto l10n = readSafely(localizationsProvider);
  const AppLocalizations &l = l10n && *l10n ? **l10n : AppLocalizations::forLanguage(kFallbackLanguage);

  // An empty language_ stands for no stored language, the counterpart of setLanguage() with an
  // empty code.
  if (const auto locale = readSafely(localeProvider))
    language_ = *locale && **locale ? canonicalLanguageCode(***locale) : QString();
  // Values are collected in a pass of their own because a row's visibility can depend on another
  // setting, which may come later in the table.
  QHash<QString, QVariant> values;
  for (const SettingDef *def : kSettingTable) {
    if (!def->screen.shown() || !scope()) continue;
    try {
      values.insert(def->name(), settingHolder(*def).read(*scope()));
    } catch (...) {
      noteFailure(std::current_exception());
    }
  }
  for (const SettingDef *def : kSettingTable) {
    // A setting that could not be read is skipped, so its row from an earlier update stays in
    // rows_.
    if (!def->screen.shown() || !values.contains(def->name())) continue;
    // Without a shownWhile name the row is visible. With one, it follows that setting's value; a
    // name missing from `values` gives an invalid QVariant, which reads as false and hides the
    // row.
    const bool shown =
        !def->screen.shownWhile || values.value(QString::fromLatin1(def->screen.shownWhile)).toBool();
    rows_.insert(def->name(), rowOf(l, *def, values.value(def->name()), shown));
  }
  if (const auto v = readSafely(adultProvider)) adultOpen_ = (*v)->isOpen;

  // The three guide texts change together and only when the state is readable; otherwise the
  // previous ones stay.
  if (const auto epg = readSafely(epgControllerProvider)) {
    const EpgState &state = **epg;
    guideRefreshing_ = state.refreshing;
    if (state.refreshing) {
      guideStatus_ = l.text(QStringLiteral("settingsGuideUpdating"));
    } else if (!state.lastRefresh) {
      guideStatus_ = l.text(QStringLiteral("settingsGuideNone"));
    } else {
      guideStatus_ = l.format(QStringLiteral("settingsGuideUpdated"),
                              {{QStringLiteral("time"), formatSourceTime(l, *state.lastRefresh)}});
    }
    // Failures of the last run are held back while a new one is under way, so "updating" never
    // appears beside a failure note.
    guideFailed_ = !state.refreshing && state.failed > 0;
    guideFailureNote_ = !guideFailed_ ? QString()
                        : state.failure == EpgFailure::diskFull
                            ? l.text(QStringLiteral("settingsGuideDiskFull"))
                            : l.text(QStringLiteral("settingsGuidePartFailed"));
  }
  if (const auto urls = readSafely(manualEpgUrlsProvider)) manualUrls_ = **urls;

  // This text comes from the stored locks, not from the channels, so it also names a locked group
  // that currently has no channel and is therefore absent from groups_.
  QStringList locked;
  if (const auto parental = readSafely(parentalProvider)) {
    hasPin_ = (*parental)->hasPin;
    locked = (*parental)->lockedGroups;
  }
  QStringList names;
  for (const QString &key : locked) names << groupDisplayName(l, key);
  lockedGroupsText_ = names.join(QStringLiteral(", "));

  // Category groups of the shown channels: more channels first, then by key.
  QHash<QString, int> counts;
  if (const auto channels = readData(channelsProvider)) {
    for (const auto &c : *channels) {
      // A channel counts once for each group it lists, so the counts can add up to more than the
      // number of channels.
      for (const QString &g : groupsOf(*c)) {
        if (!g.isEmpty()) ++counts[g];
      }
    }
  }
  QStringList keys = counts.keys();
  // QHash keeps no order, so equal counts need the key to settle them or the list could shuffle
  // between updates. Films 30, Sport 12 and News 12 come out as Films, News, Sport.
  std::sort(keys.begin(), keys.end(), [&counts](const QString &a, const QString &b) {
    const int ca = counts.value(a), cb = counts.value(b);
    return ca != cb ? ca > cb : a < b;
  });
  groups_.clear();
  for (const QString &key : keys) {
    groups_.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("name"), groupDisplayName(l, key)},
                               {QStringLiteral("locked"), locked.contains(key)}});
  }
  emit changed();
}

// Turns a stored number into the text of a drop-down entry. The same number reads differently by
// label kind: 720 is "720" as a number and "720p+" as a height.
QString choiceLabel(const AppLocalizations &l, ChoiceLabels labels, int v) {
  switch (labels) {
    case ChoiceLabels::number: return QString::number(v);
    case ChoiceLabels::minutes:
      return l.format(QStringLiteral("settingsMinutes"), {{QStringLiteral("minutes"), v}});
    case ChoiceLabels::height:
      // Zero is no limit rather than a height, so it gets words instead of "0p+".
      return v == 0 ? l.text(QStringLiteral("settingsAnyQuality"))
                    : QString::number(v) + QStringLiteral("p+");
    case ChoiceLabels::loadTime:
      // The bounds are inclusive: 2500 is still fast, 2501 to 5000 normal, and 5001 or more
      // patient.
      return l.text(v <= 2500   ? QStringLiteral("settingsLoadFast")
                    : v <= 5000 ? QStringLiteral("settingsLoadNormal")
                                : QStringLiteral("settingsLoadPatient"));
  }
  // Reached only by a value outside the listed label kinds; the plain number is then better than
  // no return value.
  return QString::number(v);
}

QVariantMap SettingsController::rowOf(const AppLocalizations &l, const SettingDef &def, const QVariant &value,
                                      bool shown) {
  const SettingScreen &screen = def.screen;
  const QString title = QString::fromLatin1(screen.title);
  // Text keys are built from the title key: a title "x" looks for "xNote". Not every setting has a
  // note, hence the contains() test below, which leaves the subtitle empty.
  const QString note = title + QStringLiteral("Note");
  QVariantMap row{{QStringLiteral("tile"), QString::fromLatin1(screen.tile) + QStringLiteral("Tile")},
                  {QStringLiteral("title"), l.text(title)},
                  {QStringLiteral("subtitle"), l.contains(note) ? l.text(note) : QString()},
                  {QStringLiteral("icon"), screen.icon ? QString::fromLatin1(screen.icon) : QString()},
                  {QStringLiteral("value"), value},
                  {QStringLiteral("shown"), shown}};
  // Each kind except integer becomes a switch and returns here, so a switch row carries none of
  // the keys added below.
  if (def.kind != SettingKind::integer) {
    row.insert(QStringLiteral("control"), QStringLiteral("switch"));
    return row;
  }
  const SettingChoices &c = screen.choices;
  // Only the first `count` entries of the table's values belong to this setting, so the copy stops
  // there.
  QList<int> values(c.values.begin(), c.values.begin() + c.count);
  if (c.withCurrent) values = choicesWith(values, value.toInt());
  const bool height = c.labels == ChoiceLabels::height;
  row.insert(QStringLiteral("control"), QStringLiteral("choice"));
  row.insert(QStringLiteral("choices"),
             toChoices(values, [&](int v) { return choiceLabel(l, c.labels, v); }));
  // Gives the stored number a label of its own, built without the choice list: a height of 900
  // yields "900p+" even if 900 is not offered.
  row.insert(QStringLiteral("otherLabel"),
             QString::number(value.toInt()) + (height ? QStringLiteral("p+") : QString()));
  row.insert(QStringLiteral("leftToRight"), height);
  return row;
}

QVariantMap SettingsController::sections() {
  QVariantMap out;
  for (const auto &[name, section] :
       {std::pair{"player", SettingSection::player}, std::pair{"channelCheck", SettingSection::channelCheck},
        std::pair{"tvMode", SettingSection::tvMode},
        std::pair{"contentFilter", SettingSection::contentFilter}}) {
    // A section holds setting names, the same keys under which update() stores the rows, in the
    // order settingsShownIn() gives them.
    QStringList keys;
    for (const SettingDef *def : settingsShownIn(section)) keys << def->name();
    out.insert(QString::fromLatin1(name), keys);
  }
  return out;
}

QString SettingsController::version() { return QStringLiteral(SOLVANE_VERSION); }

void SettingsController::setLanguage(const QString &code) {
  if (!scope()) return;
  // An empty code clears the stored choice instead of storing an empty language.
  detach(scope()->notifier(localeProvider).set(code.isEmpty() ? std::nullopt : std::optional<QString>(code)));
}

void SettingsController::setSetting(const QString &key, const QVariant &value, QQuickItem *context) {
  const SettingDef *def = findSetting(key.toStdString());
  // The key comes from QML as text. An unknown name or a setting without a place on the screen is
  // ignored.
  if (!scope() || !def || !def->screen.shown()) return;
  switch (def->screen.effect) {
    case SettingEffect::pinToTurnOff:
      // Only turning off asks for the PIN. That path returns, since runBehindPin() stores the
      // value itself once the PIN is accepted; turning on breaks out to the common store below.
      if (!value.toBool()) {
        detach(runBehindPin(def, value, context));
        return;
      }
      break;
    case SettingEffect::none:
    case SettingEffect::rescheduleScan:
    case SettingEffect::fullScreen: break;
  }
  detach(settingHolder(*def).set(*scope(), value));
  if (def->screen.effect == SettingEffect::rescheduleScan)
    detach(scheduleBackgroundScan(scope()->read(autoScanProvider)));
  if (def->screen.effect == SettingEffect::fullScreen) emit fullScreenRequested(value.toBool());
}

// Takes the value by copy because the caller's reference may be gone by the time the PIN is
// entered. The scope is fetched before the first suspension, and afterwards the controller is
// reached only through `self`.
QCoro::Task<void> SettingsController::runBehindPin(const SettingDef *def, QVariant value,
                                                   QQuickItem *context) {
  ProviderScope *s = scope();
  if (!s) co_return;
  QPointer<SettingsController> self(this);
  QmlPinDialogs dialogs(context);
  auto asking = askPin(dialogs, *s);
  if (!co_await asking) {
    // The switch shows the stored value again.
    if (self) emit self->changed();
    co_return;
  }
  // Storing uses the scope and the arguments held by the coroutine, so it needs nothing from the
  // controller.
  auto storing = settingHolder(*def).set(*s, value);
  co_await storing;
}

void SettingsController::clearHistory() { detach(runClearHistory()); }

// The snack follows the awaited clearing, so an exception from the database skips it and no
// success is announced.
QCoro::Task<void> SettingsController::runClearHistory() {
  const auto db = readSafely(databaseProvider);
  if (!db) co_return;
  QPointer<SettingsController> self(this);
  auto clearing = (*db)->clearHistory();
  co_await clearing;
  if (self) emit self->snack(self->text("settingsHistoryCleared"));
}

void SettingsController::refreshGuide() {
  if (scope()) detach(scope()->notifier(epgControllerProvider).refresh());
}

// Without the qualifier this would call itself, because the member hides the free function of the
// same name.
bool SettingsController::isGuideUrl(const QString &text) const { return solvane::isGuideUrl(text); }

void SettingsController::addGuideUrl(const QString &text) {
  if (!solvane::isGuideUrl(text)) return;
  // The check sees the text as typed, while the list receives it without surrounding spaces.
  detach(runAddGuideUrl(text.trimmed()));
}

QCoro::Task<void> SettingsController::runAddGuideUrl(QString url) {
  ProviderScope *s = scope();
  if (!s) co_return;
  // The address has to be added before the refresh starts, or that refresh could run without it.
  auto adding = s->notifier(manualEpgUrlsProvider).add(url);
  co_await adding;
  auto refreshing = s->notifier(epgControllerProvider).refresh();
  co_await refreshing;
}

void SettingsController::removeGuideUrl(const QString &url) {
  if (scope()) detach(scope()->notifier(manualEpgUrlsProvider).remove(url));
}

void SettingsController::changePin(QQuickItem *context) { detach(runChangePin(context)); }

// Covers both the first PIN and a change: the present PIN is asked for only if one is set, then
// the new one is chosen. Backing out of either dialog ends the coroutine with nothing stored.
QCoro::Task<void> SettingsController::runChangePin(QQuickItem *context) {
  ProviderScope *s = scope();
  if (!s) co_return;
  QPointer<SettingsController> self(this);
  QmlPinDialogs dialogs(context);
  if (s->read(parentalProvider)->hasPin) {
    auto asking = askPin(dialogs, *s);
    if (!co_await asking) co_return;
  }
  // The controller can be destroyed while a dialog is open. It is tested before the next dialog
  // opens, and again before the PIN is stored.
  if (!self) co_return;
  auto choosing = askNewPin(dialogs);
  const std::optional<QString> pin = co_await choosing;
  if (!pin || !self) co_return;
  auto storing = s->notifier(parentalProvider).setPin(*pin);
  co_await storing;
  if (self) emit self->snack(self->text("settingsLockOn"));
}

void SettingsController::setGroupLocked(const QString &key, bool locked, QQuickItem *context) {
  detach(runGroupLocked(key, locked, context));
}

// Locking a group needs no PIN and goes straight to the store; unlocking asks first. The key is
// taken by value because it is used after the dialog has closed.
QCoro::Task<void> SettingsController::runGroupLocked(QString key, bool locked, QQuickItem *context) {
  ProviderScope *s = scope();
  if (!s) co_return;
  QPointer<SettingsController> self(this);
  if (!locked) {
    QmlPinDialogs dialogs(context);
    auto asking = askPin(dialogs, *s);
    const bool allowed = co_await asking;
    if (!allowed) {
      // The box shows the stored state again.
      if (self) emit self->changed();
      co_return;
    }
  }
  auto storing = s->notifier(parentalProvider).setGroupLocked(key, locked);
  co_await storing;
}

void SettingsController::turnOffLock(QQuickItem *context) { detach(runTurnOffLock(context)); }

// Nothing here touches the controller after the dialog, so there is no QPointer. A refused PIN
// simply ends the coroutine and leaves the lock on.
QCoro::Task<void> SettingsController::runTurnOffLock(QQuickItem *context) {
  ProviderScope *s = scope();
  if (!s) co_return;
  QmlPinDialogs dialogs(context);
  auto asking = askPin(dialogs, *s);
  if (!co_await asking) co_return;
  auto removing = s->notifier(parentalProvider).removePin();
  co_await removing;
}

void SettingsController::prepareBackup() { detach(runPrepareBackup()); }

// Builds the backup before a file is chosen and keeps the text in backupText_ until saveBackup()
// takes it.
QCoro::Task<void> SettingsController::runPrepareBackup() {
  const auto db = readSafely(databaseProvider);
  const auto prefs = readSafely(prefsProvider);
  if (!db || !prefs) co_return;
  QPointer<SettingsController> self(this);
  auto building = buildBackup(**db, **prefs);
  const QString text = co_await building;
  if (!self) co_return;
  // The text is stored before the signal goes out, since a directly connected handler may call
  // saveBackup() at once.
  self->backupText_ = text;
  emit self->backupReady(suggestedFile(backupFileName(QDate::currentDate())));
}

void SettingsController::saveBackup(const QUrl &file) {
  // An empty text means that no backup is waiting, either because none was prepared or because the
  // last one was already used.
  if (backupText_.isEmpty()) return;
  if (const auto failure = writeChosenFile(file, backupText_.toUtf8()))
    emit snack(writeFailedText(file, *failure));
  else
    emit snack(text("settingsBackupSaved"));
  // Cleared after a failed write too, so another attempt has to begin with prepareBackup().
  backupText_.clear();
}

QString SettingsController::writeFailedText(const QUrl &file, FileFailure failure) const {
  return localizations().format(
      QStringLiteral("filesWriteFailed"),
      {{QStringLiteral("file"), file.isLocalFile() ? file.toLocalFile() : file.toString()},
       {QStringLiteral("reason"), localizations().fileFailureReason(failure)}});
}

void SettingsController::restoreBackup(const QUrl &file, QQuickItem *context) {
  detach(runRestore(file, context));
}

// Reads the file, hands its bytes to the restore, which can ask through the dialogs, and reports
// the outcome in a snack. The URL is taken by value because the coroutine can outlive the call.
QCoro::Task<void> SettingsController::runRestore(QUrl file, QQuickItem *context) {
  ProviderScope *s = scope();
  if (!s) co_return;
  QPointer<SettingsController> self(this);
  QFile in(file.isLocalFile() ? file.toLocalFile() : file.toString());
  if (!in.open(QIODevice::ReadOnly)) {
    AppLog::write(QStringLiteral("restore: cannot read ") + in.fileName() + QStringLiteral(": ") +
                  in.errorString());
    if (self)
      emit self->snack(self->localizations().format(
          QStringLiteral("filesReadFailed"),
          {{QStringLiteral("file"), in.fileName()},
           {QStringLiteral("reason"),
            self->localizations().fileFailureReason(fileFailure(in, FileAccess::read))}}));
    co_return;
  }
  // The content is held in memory and the file closed before the restore begins, so the file need
  // not stay available while a dialog waits.
  QByteArray bytes = in.readAll();
  in.close();
  QmlPinDialogs dialogs(context);
  try {
    auto restoring = restoreFromBytes(std::move(bytes), dialogs, *s);
    const RestoreReport report = co_await restoring;
    if (!self) co_return;
    // Two outcomes have a message: a file that is not a backup and a completed restore. Any other
    // outcome ends quietly.
    if (report.outcome == RestoreOutcome::notBackup) {
      emit self->snack(self->text("settingsNotABackup"));
    } else if (report.outcome == RestoreOutcome::restored) {
      emit self->snack(
          self->localizations().format(QStringLiteral("settingsBackupRestored"),
                                       {{QStringLiteral("sources"), report.counts.sourcesAdded},
                                        {QStringLiteral("favorites"), report.counts.favorites}}));
    }
  } catch (...) {
    // A database failure writes nothing of the file; a store failure comes
    // after the database part, which stays.
    const std::exception_ptr failure = std::current_exception();
    // The log gets the full description, while the snack names only the broad reason that
    // restoreFailure() finds. Logging does not depend on the controller still existing.
    AppLog::write(QStringLiteral("restore failed: ") + describe(failure));
    if (self)
      emit self->snack(self->localizations().format(
          QStringLiteral("settingsRestoreFailed"),
          {{QStringLiteral("reason"), self->localizations().fileFailureReason(restoreFailure(failure))}}));
  }
}

void SettingsController::prepareLog() { detach(runPrepareLog()); }

QCoro::Task<void> SettingsController::runPrepareLog() {
  QPointer<SettingsController> self(this);
  auto resolving = AppLog::file();
  const std::optional<QString> path = co_await resolving;
  // With no log path, or no file there yet, logReady is not emitted and no save step follows.
  if (!self || !path || !QFileInfo::exists(*path)) co_return;
  self->logFile_ = *path;
  emit self->logReady(suggestedFile(QStringLiteral("tovin.log")));
}

// Copies the log as it is at the moment of saving, so lines written since prepareLog() are
// included. Only a failed write shows a snack; an unreadable log or a successful copy shows none.
void SettingsController::saveLog(const QUrl &file) {
  QFile in(logFile_);
  if (logFile_.isEmpty() || !in.open(QIODevice::ReadOnly)) return;
  if (const auto failure = writeChosenFile(file, in.readAll())) emit snack(writeFailedText(file, *failure));
}

}  // namespace solvane

/*
 * Carries data between the database, the preference store and the backup text. Building reads the
 * rows, groups the sources by their catalogue id and hands everything to writeBackup. Restoring
 * parses first and then writes in a fixed order: settings staged aside, the database transaction,
 * settings applied, pending name cleared. finishRestore relies on that order when it compares the
 * staged names with those in the database to see how far an interrupted run got.
 */
#include "domain/backup/backup.h"

#include "core/app_log.h"
#include "core/moved_result.h"
#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"
#include "domain/graph/adult_controller.h"
#include "domain/roots/preference_store.h"
#include "domain/settings/setting_table.h"
#include "domain/settings/settings.h"

#include <QStringDecoder>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace solvane {

QCoro::Task<QString> buildBackup(AppDatabase &db, const PreferenceStore &prefs, QDateTime now) {
  auto readingSources = db.allSources();
  const std::vector<Source> sources = co_await readingSources;
  // Favourites with equal positions fall back to rowid, which keeps their order in the file
  // definite.
  auto readingFavorites = db.runJob<std::vector<Favorite>>([](dbdetail::SqliteDb &s) {
    return s.selectRows<Favorite>("FROM \"favorites\" ORDER BY \"position\", rowid");
  });
  const std::vector<Favorite> favorites = co_await readingFavorites;
  auto readingMatches = db.runJob<std::vector<EpgMatch>>(
      [](dbdetail::SqliteDb &s) { return s.selectRows<EpgMatch>("FROM \"epg_matches\" ORDER BY rowid"); });
  const std::vector<EpgMatch> matches = co_await readingMatches;

  BackupContent content;
  BackupRows &rows = content.rows;
  for (const Source &s : sources) {
    // The catalogue id decides the group. Without one it is the user's own source, carried only if
    // it has an address; an adult source keeps just name and address; any other catalogue entry is
    // reduced to its id and on/off state.
    if (!s.catalogId) {
      if (s.url)
        rows.sources.push_back({s.name.toStdString(), s.url->toStdString(), s.enabled, s.refreshHours});
    } else if (*s.catalogId == kAdultCatalogId) {
      if (s.url) rows.adultSources.push_back({.name = s.name.toStdString(), .url = s.url->toStdString()});
    } else {
      rows.library.emplace_back(s.catalogId->toStdString(), s.enabled);
    }
  }
  for (const Favorite &f : favorites)
    rows.favorites.emplace_back(f.channelKey.toStdString(), f.name.toStdString());
  for (const EpgMatch &m : matches)
    rows.epgMatches.emplace_back(m.channelKey.toStdString(), m.epgChannelId.toStdString());
  // The carried settings that are stored with their own kind, in the table's order.
  for (const SettingDef *def : kSettingTable) {
    if (!def->carried()) continue;
    const QString key = def->name();
    if (auto v = prefs.value(key); v && isOfKind(*def, *v)) content.settings.emplace_back(key, std::move(v));
  }
  co_return QString::fromStdString(writeBackup(content, now));
}

QCoro::Task<std::optional<RestoreResult>> restoreBackup(QByteArray bytes, AppDatabase &db,
                                                        PreferenceStore &prefs, PinGate pinGate,
                                                        RestoreStop stop) {
  // Read on a worker: a large file would hold up the screen. Only what is
  // restored outlives the bytes.
  auto reading = QtConcurrent::run([bytes = std::move(bytes)]() mutable {
    int dropped = 0;
    BackupContent content =
        readBackup(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &dropped);
    // The input is released as soon as it is parsed, so it does not stay in memory beside the
    // content during the writes.
    bytes = QByteArray();
    return std::pair{std::move(content), dropped};
  });
  // A format error from the worker surfaces at this await, before anything has been staged or
  // written.
  auto [content, dropped] = co_await movedResult(std::move(reading));
  // The question is put only when a gate was passed in and a PIN hash is stored. Without either,
  // the restore goes straight on.
  if (pinGate && readSetting(prefs, setting::kParentalPinHash)) {
    auto asking = pinGate();
    const bool allowed = co_await asking;
    if (!allowed) co_return std::nullopt;
  }

  // The settings wait in a side file that the database transaction names:
  // a kill after the commit leaves them to finishRestore, a kill before it
  // leaves a side file that no row names.
  QString staged;
  // With no settings to restore, staged stays empty. The merge then gets an empty name, and the
  // later apply and clear steps are skipped.
  if (!content.settings.empty()) {
    auto staging = prefs.stageUpdate(content.settings);
    staged = co_await staging;
  }
  if (stop && stop(RestorePoint::settingsStaged)) co_return std::nullopt;

  RestoreResult result;
  // Counted now because the next statement moves the rows away.
  result.favorites = static_cast<int>(content.rows.favorites.size());
  auto merging =
      db.mergeBackup(std::make_shared<const BackupRows>(std::move(content.rows)), kAdultCatalogId, staged);
  std::exception_ptr failure;
  try {
    result.sourcesAdded = static_cast<int>(co_await merging);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // After a failed merge no row names the side file, so it is dropped here before the error is
    // passed on to the caller.
    if (!staged.isEmpty()) prefs.dropStaged(staged);
    std::rethrow_exception(failure);
  }
  if (dropped > 0)
    AppLog::write(QStringLiteral("restore: %1 sources dropped, their address is not http or https")
                      .arg(QString::number(dropped)));
  if (stop && stop(RestorePoint::databaseCommitted)) co_return std::nullopt;
  if (!staged.isEmpty()) {
    // Applying has to precede clearing. If the name went first and the program died in between,
    // finishRestore would find a side file that no row names and drop settings whose database part
    // is committed. If applying throws, the error leaves the function with the name still in the
    // database.
    auto storing = prefs.applyStaged(staged);
    co_await storing;
    auto clearing = db.clearPendingSettings(staged);
    try {
      co_await clearing;
    } catch (...) {
      logSwallowed("restore: clearing the pending settings");  // the next finishRestore clears it
    }
  }
  co_return result;
}

QCoro::Task<std::optional<RestoreResult>> restoreBackup(QString text, AppDatabase &db, PreferenceStore &prefs,
                                                        PinGate pinGate, RestoreStop stop) {
  // Not a coroutine itself: the converted bytes are moved into the by-value parameter of the other
  // overload, so the task returned does not depend on the local text.
  return restoreBackup(text.toUtf8(), db, prefs, std::move(pinGate), std::move(stop));
}

QCoro::Task<void> finishRestore(AppDatabase &db, PreferenceStore &prefs) {
  const QStringList staged = prefs.stagedUpdates();
  if (staged.isEmpty()) co_return;
  QStringList named;
  try {
    auto reading = db.pendingSettings();
    named = co_await reading;
  } catch (...) {
    // Without the list of names, a committed restore cannot be told from an uncommitted one.
    // Neither applying nor dropping would be right, so every side file is left as it is.
    AppLog::write(
        QStringLiteral("restore: cannot tell whether an interrupted restore completed, its settings "
                       "wait: ") +
        describeCurrent());
    co_return;
  }
  for (const QString &name : staged) {
    if (!named.contains(name)) {
      prefs.dropStaged(name);
      AppLog::write(QStringLiteral("restore: dropped the settings of a restore that did not complete"));
      continue;
    }
    // Errors are caught per name, so one side file that cannot be stored does not keep the
    // following ones from being handled.
    try {
      auto storing = prefs.applyStaged(name);
      co_await storing;
      AppLog::write(QStringLiteral("restore: stored the settings of an interrupted restore"));
    } catch (...) {
      AppLog::write(QStringLiteral("restore: the settings of an interrupted restore wait: ") +
                    describeCurrent());
    }
  }
  // The side files are listed again because the loop has changed them. With a and b staged and b
  // and c named, a is dropped, b is applied, and b and c are cleared; if b could not be stored and
  // is still listed, only c is cleared.
  const QStringList left = prefs.stagedUpdates();
  for (const QString &name : named) {
    if (left.contains(name)) continue;
    try {
      auto clearing = db.clearPendingSettings(name);
      co_await clearing;
    } catch (...) {
      logSwallowed("restore: clearing the pending settings");
    }
  }
}

QString decodeBackupBytes(const QByteArray &bytes) {
  // Stateless makes a multi-byte sequence cut off at the end an error, instead of holding it back
  // for a further call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion happens on assignment to the QString, so hasError means something only after
  // this line.
  QString out = decoder.decode(bytes);
  if (decoder.hasError()) throw BackupFormatError(QStringLiteral("not json"));
  return out;
}

QString backupFileName(const QDate &today) {
  return QStringLiteral("tovin-backup-") + today.toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral(".json");
}

}  // namespace solvane

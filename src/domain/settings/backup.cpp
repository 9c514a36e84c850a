/*
 * Turns sources, favorites, EPG matches and chosen preferences into backup text, and merges such a
 * text back. buildBackup gathers everything in one BackupContent before writing it. restoreBackup
 * parses first, then asks for the PIN, merges the rows and stores the settings last, so a merge
 * that throws leaves the preferences as they were. Both hold references to the database and the
 * store across co_await, so these must outlive the returned task.
 */
#include "domain/settings/backup.h"

#include "core/app_log.h"
#include "core/moved_result.h"
#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"
#include "domain/adult/adult_controller.h"
#include "domain/settings/preference_keys.h"
#include "domain/settings/preference_store.h"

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
  // Ordering by rowid after position gives favorites that share a position a fixed order.
  auto readingFavorites = db.runJob<std::vector<Favorite>>([](dbdetail::SqliteDb &s) {
    return s.selectRows<Favorite>("FROM \"favorites\" ORDER BY \"position\", rowid");
  });
  const std::vector<Favorite> favorites = co_await readingFavorites;
  auto readingMatches = db.runJob<std::vector<EpgMatch>>(
      [](dbdetail::SqliteDb &s) { return s.selectRows<EpgMatch>("FROM \"epg_matches\" ORDER BY rowid"); });
  const std::vector<EpgMatch> matches = co_await readingMatches;

  BackupContent content;
  BackupRows &rows = content.rows;
  // A source without a catalogId is written in full, but only if it has a url. One from the adult
  // catalog keeps just name and url, and one from any other catalog just its id and whether it is
  // enabled.
  for (const Source &s : sources) {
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
  for (const char *k : prefkeys::kBackupPreferenceKeys) {
    const QString key = QString::fromLatin1(k);
    // A key with no stored value is left out instead of being written with its default.
    if (auto v = prefs.value(key)) content.settings.emplace_back(key, std::move(v));
  }
  co_return QString::fromStdString(writeBackup(content, now));
}

QCoro::Task<std::optional<RestoreResult>> restoreBackup(QByteArray bytes, AppDatabase &db,
                                                        PreferenceStore &prefs, PinGate pinGate) {
  // Read on a worker: a large file would hold up the screen. Only what is
  // restored outlives the bytes.
  auto reading = QtConcurrent::run([bytes = std::move(bytes)]() mutable {
    int dropped = 0;
    BackupContent content =
        readBackup(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &dropped);
    bytes = QByteArray();
    return std::pair{std::move(content), dropped};
  });
  auto [content, dropped] = co_await movedResult(std::move(reading));
  // The hash is the one stored now, read before the update below can replace it. An empty pinGate
  // or a store without a PIN skips the question; a refusal returns nullopt with nothing written.
  if (pinGate && prefs.getString(QString::fromLatin1(prefkeys::kParentalPinHash))) {
    auto asking = pinGate();
    const bool allowed = co_await asking;
    if (!allowed) co_return std::nullopt;
  }

  RestoreResult result;
  // Counted before the rows are moved into the merge. This is the number of favorites in the
  // backup, not of those newly added.
  result.favorites = static_cast<int>(content.rows.favorites.size());
  auto merging = db.mergeBackup(std::make_shared<const BackupRows>(std::move(content.rows)), kAdultCatalogId);
  result.sourcesAdded = static_cast<int>(co_await merging);
  if (dropped > 0)
    AppLog::write(QStringLiteral("restore: %1 sources dropped, their address is not http or https")
                      .arg(QString::number(dropped)));
  if (!content.settings.empty()) {
    auto storing = prefs.update(content.settings);
    co_await storing;
  }
  co_return result;
}

QCoro::Task<std::optional<RestoreResult>> restoreBackup(QString text, AppDatabase &db, PreferenceStore &prefs,
                                                        PinGate pinGate) {
  return restoreBackup(text.toUtf8(), db, prefs, std::move(pinGate));
}

QString decodeBackupBytes(const QByteArray &bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Naming QString here runs the decoding; decode() itself returns a lazy object, and hasError()
  // would have nothing to report yet. Stateless makes a sequence cut off at the end an error too.
  QString out = decoder.decode(bytes);
  if (decoder.hasError()) throw BackupFormatError(QStringLiteral("not json"));
  return out;
}

// Year first makes the names sort by day; two backups of one day get the same name.
QString backupFileName(const QDate &today) {
  return QStringLiteral("tovin-backup-") + today.toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral(".json");
}

}  // namespace solvane

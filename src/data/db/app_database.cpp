/*
 * Stores sources, channels, stream health, guide data, favourites, history and reminders in one
 * SQLite file. A call packs its SQL into a job that gets the open database, posts it to the opener
 * and hands back a future, or a watch that is read again for the tables in its mask. Writers
 * announce the tables they changed, mostly from inside the transaction that changed them, and this
 * ties the two halves together. Guide data goes through numbered generations, each with a table of
 * its own: an import begins hidden, is filled in batches, is made current in one short
 * transaction, and the generations it replaced are dropped afterwards. The two large lists,
 * visible channels and health, are read against the last list so that unchanged rows keep sharing
 * their storage.
 */
#include "data/db/app_database.h"

#include "core/app_paths.h"
#include "data/db/server.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringEncoder>

#include <algorithm>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace solvane {

using dbdetail::InsertMode;
using dbdetail::SqliteDb;
using dbdetail::Stmt;
namespace tb = schema;

namespace dbdetail {

// Rethrows the stored exception so that its type can be told by the catch clauses. A
// DatabaseException keeps its own kind; anything else becomes kind Sqlite with its description as
// the text. `e` must hold an exception, since rethrowing a null pointer is undefined.
DatabaseException asDatabaseException(const std::exception_ptr &e) {
  try {
    std::rethrow_exception(e);
  } catch (const DatabaseException &d) {
    return d;
  } catch (...) {
    return {DatabaseException::Kind::Sqlite, describe(e)};
  }
}

namespace {
// A set of texts as one bound JSON array, for json_each(?).
QString jsonArray(const QList<QString> &values) {
  // One parameter carries a list of any length, so the SQL text stays the same whatever the count.
  // An empty list becomes "[]", from which json_each gives no rows: an IN over it then matches
  // nothing and a NOT IN matches everything.
  nlohmann::json a = nlohmann::json::array();
  for (const QString &v : values) a.push_back(v.toStdString());
  return QString::fromStdString(a.dump());
}

std::int64_t nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Runs a statement with one parameter; the rows it changed.
template <class V>
std::int64_t execWith(SqliteDb &db, const char *sql, const V &value) {
  // The count that comes back is what callers test before they announce a table, so a delete that
  // hit no row wakes no watch.
  Stmt st = db.prepare(sql);
  st.bind(1, value);
  return st.exec();
}

}  // namespace

}  // namespace dbdetail

// --- Watches ---

WatchBase::WatchBase() : subscription_(std::make_shared<dbdetail::Subscription>()) {
  // The subscription is shared because a posted job may still hold it after the watch is gone.
  // `receiver` is the way back to the watch and is cleared by the destructor.
  subscription_->receiver = this;
}

WatchBase::~WatchBase() {
  // Taken so that a job about to post to this watch either finishes posting first or finds a null
  // receiver. Without the lock it could read the pointer and then use a destroyed object.
  std::lock_guard lock(subscription_->mutex);
  subscription_->receiver = nullptr;
}

// An error that came before the handler was set is passed on at once, so setting the handler late
// loses nothing. An empty function is allowed and takes the handler away.
void WatchBase::onError(std::function<void(const DatabaseException &)> f) {
  onError_ = std::move(f);
  if (error_ && onError_) onError_(*error_);
}

// The result is stored and the old error cleared before the data is emitted, so a handler that
// looks at the watch sees the new state. Clearing the error also keeps a later onError call from
// reporting a failure that a good read has since replaced.
void WatchBase::deliverResult(std::shared_ptr<const void> result) {
  latest_ = std::move(result);
  error_.reset();
  emitData();
}

// The error is kept for a handler set later. `latest_` is left alone, so the last good result
// stays available after a failed read.
void WatchBase::deliverError(const DatabaseException &e) {
  error_ = e;
  if (onError_) onError_(e);
}

// --- Headers ---

TextHeaders httpHeaders(const Channel &channel) {
  // A field the row lacks adds no header, so a channel with neither gives an empty list. "Referer"
  // is the spelling HTTP uses for this header, unlike the column's name.
  TextHeaders h;
  if (channel.userAgent) h.append({QStringLiteral("User-Agent"), *channel.userAgent});
  if (channel.referrer) h.append({QStringLiteral("Referer"), *channel.referrer});
  return h;
}

// --- Opening ---

namespace {
QString defaultPath() { return QDir(paths::appSupportDir()).filePath(QStringLiteral("tovin.sqlite")); }

// The registered database name: "tovin" for the program's file; another file
// gets a name of its own so each file has one server.
QString databaseNameFor(const QString &path) {
  // Both sides are made absolute before they are compared, so a relative spelling of the program's
  // file still gets the plain name. A file at /tmp/a.sqlite is registered as
  // "tovin@/tmp/a.sqlite".
  const QString abs = QFileInfo(path).absoluteFilePath();
  if (abs == QFileInfo(defaultPath()).absoluteFilePath()) return QStringLiteral("tovin");
  return QStringLiteral("tovin@") + abs;
}
}  // namespace

AppDatabase::AppDatabase() : AppDatabase(defaultPath()) {}

AppDatabase::AppDatabase(const QString &filePath) {
  const QString abs = QFileInfo(filePath).absoluteFilePath();
  opener_ = std::make_shared<dbdetail::Opener>(databaseNameFor(abs), abs);
}

AppDatabase::~AppDatabase() = default;

ConnectionState AppDatabase::state() const { return opener_->state(); }
QString AppDatabase::filePath() const { return opener_->path(); }

// The job does nothing itself: its future tells when a database was there to run it, or why none
// could be opened.
QFuture<void> AppDatabase::opened() {
  return runJob<void>([](SqliteDb &) {});
}

void AppDatabase::post(RawJob job) { opener_->post(std::move(job)); }

// The subscription is filled before the job is posted, and the job captures the subscription
// rather than the watch, which may be destroyed before the job runs.
void AppDatabase::subscribe(WatchBase *watch, std::uint32_t tables, WatchQuery query, bool keepsLast) {
  std::shared_ptr<dbdetail::Subscription> sub = watch->subscription();
  sub->tables = tables;
  sub->query = std::move(query);
  sub->keepsLast = keepsLast;
  opener_->post([sub](SqliteDb *db, const DatabaseException *failure) {
    // No database means that opening failed, and `failure` then says why. The receiver is read and
    // the call queued under one lock, so the watch cannot go away in between. The error is copied
    // into the queued call, which runs later on the watch's own thread.
    if (!db) {
      std::lock_guard lock(sub->mutex);
      if (WatchBase *w = sub->receiver)
        QMetaObject::invokeMethod(
            w, [w, e = *failure] { w->deliverError(e); }, Qt::QueuedConnection);
      return;
    }
    // Registered from within the job, because the current server is the one running it.
    dbdetail::currentServer()->addSubscription(sub);
  });
}

// --- Sources ---

namespace {
// Ordered by id so that repeated reads list the sources alike. The one-off read, the watch and the
// backup merge share this function.
std::vector<Source> readSources(SqliteDb &db) {
  return db.selectRows<Source>("FROM \"sources\" ORDER BY \"sources\".\"id\"");
}
}  // namespace

QFuture<std::vector<Source>> AppDatabase::allSources() { return runJob<std::vector<Source>>(readSources); }

std::unique_ptr<Watch<std::vector<Source>>> AppDatabase::watchSources() {
  return makeWatch<std::vector<Source>>(tb::kSources, readSources);
}

QFuture<Source> AppDatabase::sourceById(std::int64_t id) {
  return runJob<Source>([id](SqliteDb &db) {
    auto rows = db.selectRows<Source>("FROM \"sources\" WHERE \"sources\".\"id\" = ?",
                                      [id](Stmt &st) { st.bind(1, id); });
    // A missing id fails the future with NoSuchRow, so a caller never gets an empty source in its
    // place.
    if (rows.empty())
      throw DatabaseException(DatabaseException::Kind::NoSuchRow,
                              QStringLiteral("No source with id %1").arg(id));
    return rows.front();
  });
}

QFuture<std::int64_t> AppDatabase::addSource(SourcesCompanion source) {
  return runJob<std::int64_t>([source = std::move(source)](SqliteDb &db) { return db.insert(source); });
}

QFuture<std::int64_t> AppDatabase::updateSource(std::int64_t id, SourcesCompanion changes) {
  return runJob<std::int64_t>([id, changes = std::move(changes)](SqliteDb &db) {
    // The binder is told the index for the id because the parameters of the SET part come before
    // it, and their number depends on the changes.
    return db.update(changes, "\"id\" = ?", [id](Stmt &st, int i) { st.bind(i, id); });
  });
}

QFuture<void> AppDatabase::deleteSource(std::int64_t id) {
  return runJob<void>([id](SqliteDb &db) {
    // One transaction, so no reader sees the source gone with its channels still there, or the
    // reverse. Health records of the deleted addresses are not touched by these statements;
    // pruneHealth clears those that no channel has.
    db.transaction([&] {
      if (dbdetail::execWith(db, "DELETE FROM \"channels\" WHERE \"source_id\" = ?", id) > 0)
        db.announce(tb::kChannels);
      if (dbdetail::execWith(db, "DELETE FROM \"sources\" WHERE \"id\" = ?", id) > 0)
        db.announce(tb::kSources);
    });
  });
}

QFuture<void> AppDatabase::seedCatalogSource(QString catalogId, QString url, bool enabled) {
  return runJob<void>([catalogId = std::move(catalogId), url = std::move(url), enabled](SqliteDb &db) {
    // Three outcomes. A source with this catalogue id exists: nothing changes, even if its address
    // differs. A source with the address exists: the one with the lowest id gets the catalogue id,
    // unless it already carries another. Neither: a new source is added. `enabled` is used in the
    // last case only, so seeding again does not undo a switch made since.
    db.transaction([&] {
      Stmt held = db.prepare("SELECT 1 FROM \"sources\" WHERE \"catalog_id\" = ?");
      held.bind(1, catalogId);
      const bool present = held.step();
      // The answer is taken first and the read closed, so it is not left open while the statements
      // below write.
      held.reset();
      if (present) return;
      Stmt byUrl = db.prepare(
          "SELECT \"id\", \"catalog_id\" FROM \"sources\" WHERE \"url\" = ? ORDER BY \"id\" LIMIT 1");
      byUrl.bind(1, url);
      if (byUrl.step()) {
        // Both columns are copied out before the reset, after which the row can no longer be read.
        const std::int64_t id = byUrl.int64(0);
        const bool tagged = !byUrl.isNull(1);
        byUrl.reset();
        if (!tagged) {
          Stmt tag = db.prepare("UPDATE \"sources\" SET \"catalog_id\" = ? WHERE \"id\" = ?");
          tag.bind(1, catalogId);
          tag.bind(2, id);
          if (tag.exec() > 0) db.announce(tb::kSources);
        }
        return;
      }
      byUrl.reset();
      // If a constraint refuses the row, it is skipped without an error, the count is 0 and
      // nothing is announced.
      Stmt add = db.prepare(
          "INSERT INTO \"sources\" (\"name\", \"url\", \"enabled\", \"catalog_id\") VALUES (?, ?, ?, ?) ON "
          "CONFLICT DO NOTHING");
      // The catalogue id also serves as the new source's name, hence the same value at 1 and 4.
      add.bind(1, catalogId);
      add.bind(2, url);
      add.bind(3, enabled);
      add.bind(4, catalogId);
      if (add.exec() > 0) db.announce(tb::kSources);
    });
  });
}

namespace {

// The side file that holds a restore's settings until they are in the store.
void storePendingSettings(SqliteDb &db, const QString &name) {
  // Runs inside the transaction of the backup merge, so the file is recorded exactly when the
  // backup's rows are committed. pendingSettings lists the recorded names, and
  // clearPendingSettings takes one out again.
  dbdetail::execWith(db, "INSERT OR REPLACE INTO \"pending_settings\" (\"file\") VALUES (?)", name);
  db.announce(tb::kPendingSettings);
}

// The addresses the stored sources have.
QSet<QString> storedUrls(const std::vector<Source> &sources) {
  QSet<QString> known;
  // Sources without an address are passed over: they cannot clash with one from a backup.
  for (const Source &s : sources)
    if (s.url) known.insert(*s.url);
  return known;
}

// Adds the backup's sources whose address is not known yet (each address
// once), the adult section's with its catalogue id and the database's
// defaults. Gives the number added.
std::int64_t addBackupSources(SqliteDb &db, const std::vector<BackupRows::NewSource> &list, bool adultSection,
                              const QString &adultCatalogId, QSet<QString> &known) {
  // `known` is read and extended here and is shared by the calls for both lists. An address that
  // stands twice in a list, or in both lists, is therefore added once, by its first appearance.
  std::int64_t added = 0;
  for (const BackupRows::NewSource &item : list) {
    QString url = QString::fromStdString(item.url);
    if (known.contains(url)) continue;
    SourcesCompanion row;
    row.name = QString::fromStdString(item.name);
    row.url = OptText(url);
    // An adult source's enabled state and refresh hours from the backup are not taken over:
    // leaving the two fields unset lets the database fill them in.
    if (adultSection) {
      row.catalogId = OptText(adultCatalogId);
    } else {
      row.enabled = item.enabled;
      row.refreshHours = item.refreshHours;
    }
    db.insert(row);
    known.insert(std::move(url));
    ++added;
  }
  return added;
}

// Switches the stored sources of the library's catalogue ids as the backup
// has them.
void applyLibrary(SqliteDb &db, const std::vector<Source> &stored,
                  const std::vector<std::pair<std::string, bool>> &library, const QString &adultCatalogId) {
  // `stored` was read before the backup's sources were added, so rows added by the same merge are
  // not switched here. If the library lists an id twice, the later entry counts.
  if (library.empty()) return;
  QHash<QString, bool> enabledById;
  for (const auto &[id, enabled] : library) enabledById.insert(QString::fromStdString(id), enabled);
  Stmt st = db.prepare("UPDATE \"sources\" SET \"enabled\" = ? WHERE \"id\" = ?");
  for (const Source &s : stored) {
    // The adult section's sources come as sources, never as a list.
    if (!s.catalogId || *s.catalogId == adultCatalogId) continue;
    const auto it = enabledById.constFind(*s.catalogId);
    // A source that the backup does not list, or that already has the wanted state, is neither
    // written nor announced.
    if (it == enabledById.constEnd() || *it == s.enabled) continue;
    st.reset();
    st.bind(1, *it);
    st.bind(2, s.id);
    st.exec();
    db.announce(tb::kSources);
  }
}

// Favourites after the last one, in file order; a stored key moves there and
// takes the file's name.
void mergeFavorites(SqliteDb &db, const std::vector<std::pair<std::string, std::string>> &favorites) {
  // Returning here keeps a backup without favourites from waking the watches.
  if (favorites.empty()) return;
  Stmt last = db.prepare("SELECT COALESCE(MAX(position), -1) AS m FROM favorites");
  // The query gives -1 for an empty table, so the first favourite lands on position 0. With a
  // highest position of 4, three favourites get 5, 6 and 7. If the second was already stored at 2
  // it moves to 6; the gap left at 2 does no harm, as only the order of positions counts. A key
  // given twice keeps its later position and name.
  std::int64_t position = last.step() ? last.int64(0) : -1;
  last.reset();
  Stmt st = db.prepare(
      "INSERT INTO \"favorites\" (\"channel_key\", \"name\", \"position\") VALUES (?, ?, ?) "
      "ON CONFLICT(\"channel_key\") DO UPDATE SET \"name\" = excluded.\"name\", "
      "\"position\" = excluded.\"position\"");
  for (const auto &[key, name] : favorites) {
    st.reset();
    st.bindUtf8(1, key);
    st.bindUtf8(2, name);
    st.bind(3, ++position);
    st.exec();
  }
  db.announce(tb::kFavorites);
}

// Guide matches, inserted or replaced.
void mergeEpgMatches(SqliteDb &db, const std::vector<std::pair<std::string, std::string>> &matches) {
  if (matches.empty()) return;
  // Matches already stored for keys the backup does not name stay as they are. A key listed twice
  // ends with the later guide id.
  Stmt st = db.prepare(
      "INSERT INTO \"epg_matches\" (\"channel_key\", \"epg_channel_id\") VALUES (?, ?) "
      "ON CONFLICT(\"channel_key\") DO UPDATE SET \"epg_channel_id\" = excluded.\"epg_channel_id\"");
  for (const auto &[key, id] : matches) {
    st.reset();
    st.bindUtf8(1, key);
    st.bindUtf8(2, id);
    st.exec();
  }
  db.announce(tb::kEpgMatches);
}

// Must run in the caller's transaction, so that a failure in any step leaves the store as it was.
// The order matters: the stored sources are read before new ones are added, because the known
// addresses and the library switches both work from that earlier list. The result counts added
// sources only, not favourites or matches.
std::int64_t mergeBackupRows(SqliteDb &db, const BackupRows &rows, const QString &adultCatalogId,
                             const QString &pendingSettings) {
  if (!pendingSettings.isEmpty()) storePendingSettings(db, pendingSettings);
  const std::vector<Source> stored = readSources(db);
  QSet<QString> known = storedUrls(stored);
  std::int64_t added = addBackupSources(db, rows.sources, false, adultCatalogId, known);
  added += addBackupSources(db, rows.adultSources, true, adultCatalogId, known);
  applyLibrary(db, stored, rows.library, adultCatalogId);
  mergeFavorites(db, rows.favorites);
  mergeEpgMatches(db, rows.epgMatches);
  return added;
}

}  // namespace

QFuture<std::int64_t> AppDatabase::mergeBackup(std::shared_ptr<const BackupRows> rows, QString adultCatalogId,
                                               QString pendingSettings) {
  return runJob<std::int64_t>([rows = std::move(rows), adult = std::move(adultCatalogId),
                               pending = std::move(pendingSettings)](SqliteDb &db) {
    return db.transaction([&] { return mergeBackupRows(db, *rows, adult, pending); });
  });
}

QFuture<QStringList> AppDatabase::pendingSettings() {
  return runJob<QStringList>([](SqliteDb &db) {
    QStringList names;
    Stmt st = db.prepare("SELECT \"file\" FROM \"pending_settings\" ORDER BY \"file\"");
    while (st.step()) names << st.text(0);
    st.reset();
    return names;
  });
}

QFuture<void> AppDatabase::clearPendingSettings(QString name) {
  return runJob<void>([name = std::move(name)](SqliteDb &db) {
    // A name that is not recorded changes nothing and is not announced, so clearing twice does no
    // harm.
    if (dbdetail::execWith(db, "DELETE FROM \"pending_settings\" WHERE \"file\" = ?", name) > 0)
      db.announce(tb::kPendingSettings);
  });
}

// --- Channels ---

QFuture<void> AppDatabase::replaceChannels(std::int64_t sourceId, std::vector<ChannelsCompanion> entries,
                                           std::optional<SourcesCompanion> stamp) {
  // The rows handed on below are views into these entries. The callback holds the list, and with
  // it the texts, until the job is done.
  auto held = std::make_shared<const std::vector<ChannelsCompanion>>(std::move(entries));
  const std::size_t count = held->size();
  return replaceChannelRows(
      sourceId, count,
      [held, sourceId](std::size_t i) {
        const ChannelsCompanion &e = (*held)[i];
        // Such an entry cannot be stored. Source and position are filled into a copy first, so the
        // check judges the row as it would be written and does not stumble over those two.
        // Complete entries skip the copy, which matters for long lists.
        if (!e.name.present() || !e.url.present()) {
          ChannelsCompanion shown = e;
          shown.sourceId = sourceId;
          shown.position = static_cast<std::int64_t>(i);
          dbdetail::validate(shown, true);
        }
        return rowViewOf(e);
      },
      std::move(stamp));
}

namespace {
// "INSERT INTO channels (source_id, position, <the entry's columns>) VALUES (?, ...)".
const std::string &insertChannelSql() {
  // Built once and then reused, so each replacement prepares the same text. Source and position
  // are written out by hand, which is why the Key and Int columns are left out of the loop. A row
  // view must have one value for each remaining column, in the order of kColumns, since values are
  // matched to parameters by place alone.
  static const std::string sql = [] {
    using channelcolumns::Kind;
    std::string names = "\"source_id\", \"position\"";
    std::string params = "?, ?";
    for (const channelcolumns::Column &c : channelcolumns::kColumns) {
      if (c.kind == Kind::Key || c.kind == Kind::Int) continue;
      names += std::string(", \"") + c.name + "\"";
      params += ", ?";
    }
    return "INSERT INTO \"channels\" (" + names + ") VALUES (" + params + ")";
  }();
  return sql;
}
}  // namespace

QFuture<void> AppDatabase::replaceChannelRows(std::int64_t sourceId, std::size_t count, ChannelRowAt rowAt,
                                              std::optional<SourcesCompanion> stamp) {
  return runJob<void>([sourceId, count, rowAt = std::move(rowAt), stamp = std::move(stamp)](SqliteDb &db) {
    // Delete, inserts and stamp are one transaction: a reader sees the old list or the new one,
    // never a half-filled source. A count of 0 simply empties the source.
    db.transaction([&] {
      const std::int64_t removed =
          dbdetail::execWith(db, "DELETE FROM \"channels\" WHERE \"source_id\" = ?", sourceId);
      Stmt ins = db.prepare(insertChannelSql());
      for (std::size_t i = 0; i < count; ++i) {
        // Its texts are bound as static views further down, so what they point at has to live
        // until the row's exec has run. `rowAt` is called within the job, once for each index in
        // rising order.
        const ChannelRowView r = rowAt(i);
        ins.reset();
        // The source and the position first, then the entry's columns in order.
        ins.bind(1, sourceId);
        // The index becomes the position, so the stored order is the caller's, counted from 0.
        ins.bind(2, static_cast<std::int64_t>(i));
        for (std::size_t k = 0; k < r.size(); ++k) {
          // Parameters count from 1 and the first two are taken, so r[0] is parameter 3 and r[4]
          // is parameter 7.
          const int at = 3 + static_cast<int>(k);
          if (const auto *n = std::get_if<std::int64_t>(&r[k]))
            ins.bind(at, *n);
          else if (const auto *t = std::get_if<QAnyStringView>(&r[k]))
            ins.bindStatic(at, *t);
          else
            ins.bindNull(at);
        }
        ins.exec();
      }
      // Replacing nothing with nothing is the one case in which the channels are not announced.
      if (removed > 0 || count > 0) db.announce(tb::kChannels);
      // Written along with the rows, so the source's stamp is not seen before the channels it
      // speaks of.
      if (stamp) db.update(*stamp, "\"id\" = ?", [sourceId](Stmt &st, int i) { st.bind(i, sourceId); });
    });
  });
}

namespace {
// Ends inside its WHERE clause, so a user can add " AND ..." for a further condition or go
// straight on to ORDER BY.
constexpr const char *kVisibleJoin =
    "FROM \"channels\" INNER JOIN \"sources\" ON \"sources\".\"id\" = \"channels\".\"source_id\" "
    "WHERE \"sources\".\"enabled\" = 1";

// The argument starts at FROM and has no parameters to bind. The count serves to size a container
// before the rows are read.
std::size_t countRows(SqliteDb &db, const std::string &sqlAfterSelect) {
  Stmt st = db.prepare("SELECT COUNT(*) " + sqlAfterSelect);
  return st.step() ? static_cast<std::size_t>(st.int64(0)) : 0;
}

using ChannelList = std::shared_ptr<const std::vector<Channel>>;

// The visible rows. Each row is read into one scratch row and compared with
// the last list: when every row is the same, the last list itself comes
// back, and otherwise a row equal to one of the last list takes its copy,
// whose texts are shared. So a write that leaves the rows as they were (a
// source's error stamp, a new disabled source) makes no second list, and a
// refresh of one source does not copy the others' texts.
ChannelList readVisibleChannels(SqliteDb &db, const ChannelList &last) {
  // Counted first in the same read: a list of 200,000 rows is 80 MB.
  const std::size_t count = countRows(db, kVisibleJoin);
  // The order is part of the method: the walk below matches the two lists by moving forward only,
  // so rows in another order would miss their old copies.
  Stmt st = db.prepare("SELECT " + dbdetail::selectList<Channel>() + " " + kVisibleJoin +
                       " ORDER BY \"channels\".\"source_id\", \"channels\".\"position\"");
  static const std::vector<Channel> none;
  const std::vector<Channel> &old = last ? *last : none;
  // Both lists are in (source id, position) order: one walk over each.
  const auto before = [](const Channel &a, const Channel &b) {
    // Position breaks ties within one source. The comparison must agree with the ORDER BY above.
    return a.sourceId != b.sourceId ? a.sourceId < b.sourceId : a.position < b.position;
  };
  std::vector<Channel> rows;
  RepeatedTexts repeated;
  // Blocks from 256 KiB up to 8 MiB: a list of 200,000 rows is about 40 MB of texts.
  ChannelTextsWriter texts(count > 1000 ? 256 << 10 : 4096);
  std::size_t same = 0;  // leading rows equal to the last list's, not yet copied
  // Without a last list there is nothing to compare with, so rows are collected from the start and
  // even an empty result is a new list, not null.
  bool copying = !last;
  if (copying) rows.reserve(count);
  std::size_t j = 0;
  Channel row;
  // Say the last list is A B C and the table now holds A B D, with D in C's place. A and B raise
  // `same` to 2 and nothing is copied. D differs, so A and B are copied over, `j` becomes 2, and D
  // is added as read. Had D equalled C, no list would have been made at all.
  while (st.step()) {
    row = dbdetail::readChannelRow(st, texts, repeated);
    if (!copying) {
      if (same < old.size() && old[same] == row) {
        ++same;
        // The last list already has this row, so the texts just written for it go back to the
        // writer instead of taking up room.
        texts.takeBack(std::move(row).takeTexts());
        continue;
      }
      // The first difference: the matched leading rows are copied in one go, and from here on each
      // row is added singly. The full reserve is put off until now because an unchanged list needs
      // none.
      copying = true;
      rows.reserve(count);
      rows.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(same));
      j = same;
    }
    while (j < old.size() && before(old[j], row)) ++j;
    // The skipping before this has passed old rows that sort before the new one, which are those
    // no longer visible. A row at the same place with other content fails the comparison and is
    // taken as read.
    if (j < old.size() && old[j] == row) {
      rows.push_back(old[j++]);
      texts.takeBack(std::move(row).takeTexts());
    } else {
      rows.push_back(std::move(row));
    }
  }
  // No row differed. Either the lists have the same length and the last pointer itself goes back,
  // or rows are missing at the end and the matched leading part becomes the new list.
  if (!copying) {
    if (same == old.size()) return last;
    rows.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(same));
  }
  return std::make_shared<const std::vector<Channel>>(std::move(rows));
}
}  // namespace

std::unique_ptr<Watch<std::vector<Channel>>> AppDatabase::watchVisibleChannels() {
  // Sources are watched too: switching one on or off changes which channels are visible without
  // touching a channel row.
  return makeReusingWatch<std::vector<Channel>>(tb::kChannels | tb::kSources, readVisibleChannels);
}

QFuture<std::vector<Channel>> AppDatabase::allChannels() {
  return runJob<std::vector<Channel>>([](SqliteDb &db) {
    // Takes in the channels of disabled sources and asks for no order, unlike the visible list.
    return db.selectRows<Channel>("FROM \"channels\"", {}, countRows(db, "FROM \"channels\""));
  });
}

QFuture<void> AppDatabase::forEachVisibleCountryFields(std::function<void(const Channel &)> each) {
  return runJob<void>([each = std::move(each)](SqliteDb &db) {
    // DISTINCT over just these three columns spares the callback the many channels that agree in
    // all of them.
    Stmt st = db.prepare(std::string("SELECT DISTINCT \"channels\".\"source_id\", \"channels\".\"tvg_id\", "
                                     "\"channels\".\"country\" ") +
                         kVisibleJoin);
    // One object serves for all rows, and only its source id, tvg id and country are filled. The
    // callback runs within the database job and must copy whatever it wants to keep, since the
    // next row overwrites the fields.
    Channel c;
    while (st.step()) {
      c.sourceId = st.int64(0);
      const std::string_view tvgId = st.utf8(1);
      // Null and empty text are kept apart. The field is set for null as well, because it still
      // holds the value of the row before.
      c.setTvgId(st.isNull(1) ? TextArg(std::nullopt)
                              : TextArg(Utf8Text(tvgId.data(), qsizetype(tvgId.size()))));
      c.country = st.isNull(2) ? OptText() : OptText(st.text(2));
      each(c);
    }
  });
}

QFuture<EnabledStreams> AppDatabase::enabledStreams() {
  return runJob<EnabledStreams>([](SqliteDb &db) {
    Stmt st = db.prepare(std::string("SELECT \"channels\".\"url\", \"channels\".\"user_agent\", "
                                     "\"channels\".\"referrer\" ") +
                         kVisibleJoin);
    EnabledStreams out;
    // The same address may stand in several channels. It is listed once, with the headers of the
    // first row read.
    QSet<QString> seen;
    while (st.step()) {
      QString url = st.text(0);
      if (seen.contains(url)) continue;
      seen.insert(url);
      // A scratch channel carries the two fields, so httpHeaders builds the headers by the same
      // rules as for a full row.
      Channel c;
      if (!st.isNull(1)) c.userAgent = st.text(1);
      if (!st.isNull(2)) c.referrer = st.text(2);
      out.append({std::move(url), httpHeaders(c)});
    }
    return out;
  });
}

QFuture<EnabledStreams> AppDatabase::dueStreams(QDateTime now) {
  return runJob<EnabledStreams>([now = std::int64_t{now.toSecsSinceEpoch()}](SqliteDb &db) {
    constexpr std::int64_t kDay = 86400;
    // The LEFT JOIN keeps addresses that have no health record, and these are due at once. For the
    // others the wait depends on the last status: three days if dead or geo-blocked, one day
    // otherwise. Checked 200,000 seconds ago, a dead stream is not due (259,200 needed), while a
    // working one is (86,400).
    Stmt st = db.prepare(
        "SELECT \"channels\".\"url\", \"channels\".\"user_agent\", \"channels\".\"referrer\", "
        "\"stream_health\".\"checked_at\" FROM \"channels\" INNER JOIN \"sources\" ON \"sources\".\"id\" = "
        "\"channels\".\"source_id\" LEFT JOIN \"stream_health\" ON \"stream_health\".\"url\" = "
        "\"channels\".\"url\" WHERE \"sources\".\"enabled\" = 1 AND (\"stream_health\".\"url\" IS NULL OR "
        "? - \"stream_health\".\"checked_at\" >= CASE WHEN \"stream_health\".\"status\" IN ('dead', "
        "'geo_blocked') THEN ? ELSE ? END)");
    st.bind(1, now);
    st.bind(2, 3 * kDay);
    st.bind(3, kDay);
    struct Due {
      std::pair<QString, TextHeaders> stream;
      std::optional<std::int64_t> checkedAt;
    };
    std::vector<Due> due;
    // Rows with one address join the same health record, so dropping the repeats loses no check
    // time.
    QSet<QString> seen;
    while (st.step()) {
      QString url = st.text(0);
      if (seen.contains(url)) continue;
      seen.insert(url);
      Channel c;
      if (!st.isNull(1)) c.userAgent = st.text(1);
      if (!st.isNull(2)) c.referrer = st.text(2);
      due.push_back({{std::move(url), httpHeaders(c)},
                     st.isNull(3) ? std::nullopt : std::optional<std::int64_t>(st.int64(3))});
    }
    // Never checked first, then the longest unchecked.
    std::stable_sort(due.begin(), due.end(), [](const Due &a, const Due &b) {
      // Two addresses that were never checked both compare as 0 and so tie. The stable sort then
      // leaves them in the order they were read.
      if (a.checkedAt.has_value() != b.checkedAt.has_value()) return !a.checkedAt.has_value();
      return a.checkedAt.value_or(0) < b.checkedAt.value_or(0);
    });
    EnabledStreams out;
    out.reserve(static_cast<qsizetype>(due.size()));
    for (Due &d : due) out.append(std::move(d.stream));
    return out;
  });
}

QFuture<QStringList> AppDatabase::uncheckedUrlsOf(std::int64_t sourceId) {
  return runJob<QStringList>([sourceId](SqliteDb &db) {
    // Adds its conditions to the open WHERE of kVisibleJoin, so a disabled source gives an empty
    // list. Positions rise, so a repeated address keeps its earliest place.
    Stmt st = db.prepare(std::string("SELECT \"channels\".\"url\" ") + kVisibleJoin +
                         " AND \"channels\".\"source_id\" = ? AND NOT EXISTS (SELECT 1 FROM "
                         "\"stream_health\" WHERE \"stream_health\".\"url\" = \"channels\".\"url\") "
                         "ORDER BY \"channels\".\"position\"");
    st.bind(1, sourceId);
    QStringList out;
    QSet<QString> seen;
    while (st.step()) {
      QString url = st.text(0);
      if (seen.contains(url)) continue;
      seen.insert(url);
      out.append(std::move(url));
    }
    return out;
  });
}

QFuture<std::int64_t> AppDatabase::maxCatchupDays() {
  return runJob<std::int64_t>([](SqliteDb &db) {
    // MAX over no rows is null, which COALESCE turns into 0: no enabled channel offers catch-up. A
    // day count on a channel without a catch-up type is ignored.
    Stmt st = db.prepare(
        "SELECT COALESCE(MAX(c.catchup_days), 0) AS d FROM channels c JOIN sources s ON s.id = "
        "c.source_id WHERE s.enabled = 1 AND c.catchup_type IS NOT NULL");
    return st.step() ? st.int64(0) : std::int64_t{0};
  });
}

QFuture<QSet<QString>> AppDatabase::storedEpgSourceUrls() {
  return runJob<QSet<QString>>([](SqliteDb &db) {
    Stmt st = db.prepare("SELECT DISTINCT source_url FROM epg_channels");
    QSet<QString> out;
    while (st.step()) out.insert(st.text(0));
    return out;
  });
}

// --- Stream health ---

QFuture<void> AppDatabase::saveHealth(std::vector<StreamHealthCompanion> items) {
  // Nothing to save: the future is finished already and no job is posted.
  if (items.empty()) return QtFuture::makeReadyFuture();
  return runJob<void>([items = std::move(items)](SqliteDb &db) {
    // Checked in full before the transaction begins, so one bad item keeps the whole batch out.
    // The reads of address and status further down also count on both being present.
    for (const StreamHealthCompanion &item : items) dbdetail::validate(item, true);
    db.transaction([&] {
      QList<QString> urls;
      for (const StreamHealthCompanion &item : items) urls.append(item.url.value());
      // The state before this batch, which the previous status and the fail count are worked out
      // from. If an address comes twice in a batch, both items start from the stored record, so
      // the count rises by one and the later item stands.
      QHash<QString, StreamHealthData> old;
      for (StreamHealthData &row : db.selectRows<StreamHealthData>(
               "FROM \"stream_health\" WHERE \"url\" IN (SELECT value FROM json_each(?))",
               [&](Stmt &st) { st.bind(1, dbdetail::jsonArray(urls)); }))
        old.insert(row.url, std::move(row));
      std::vector<StreamHealthCompanion> rows;
      rows.reserve(items.size());
      for (const StreamHealthCompanion &item : items) {
        const auto it = old.constFind(item.url.value());
        const QString &status = item.status.value();
        const bool failing = status == QLatin1String("dead") || status == QLatin1String("geo_blocked");
        // Starts from the item, but the next two fields are set here and replace whatever the
        // caller put in them.
        StreamHealthCompanion row = item;
        row.previousStatus = it == old.constEnd() ? OptText() : OptText(it->status);
        // A stored count of 2 becomes 3 on another dead or geo-blocked result and 0 on any other
        // status. A first check that fails starts at 1.
        row.failCount = failing ? (it == old.constEnd() ? 0 : it->failCount) + 1 : 0;
        rows.push_back(std::move(row));
      }
      // A replace writes the whole row anew, so the history fields must already be in it; they
      // would not carry over from the stored one.
      db.insertAll(rows, InsertMode::OrReplace);
    });
  });
}

namespace {
using HealthList = std::shared_ptr<const HealthRows>;

// The health rows, each address taking the last list's string for it and an
// unchanged row the last list's record. The maps made of consecutive lists
// then share their keys and records, so a merge knows an unchanged key by
// its identity without reading its text.
HealthList readHealthSharing(SqliteDb &db, const HealthList &last) {
  const std::size_t count = countRows(db, "FROM \"stream_health\"");
  // Keys are views of the last list's strings and values point at its shared pointers, so filling
  // it copies no text and touches no reference count. This holds because the last list stays
  // unchanged and alive throughout the read.
  QHash<QStringView, const std::shared_ptr<const StreamHealthData> *> known;
  if (last) {
    known.reserve(static_cast<qsizetype>(last->size()));
    for (const auto &row : *last) known.insert(row->url, &row);
  }
  Stmt st = db.prepare("SELECT " + dbdetail::selectList<StreamHealthData>() + " FROM \"stream_health\"");
  HealthRows rows;
  rows.reserve(count);
  while (st.step()) {
    StreamHealthData row = dbdetail::readRow<StreamHealthData>(st);
    const auto it = known.constFind(row.url);
    if (it != known.constEnd()) {
      // Three steps: from the iterator to the stored pointer, to the shared pointer, to the
      // record.
      const StreamHealthData &was = ***it;
      // The texts are equal already. The assignment makes the new row share the old string's
      // storage, also when the rest of the record has changed.
      row.url = was.url;
      if (row == was) {
        rows.push_back(**it);
        continue;
      }
      // Not idle: the equal text is replaced by the old one so that both records share one string.
      if (row.status == was.status) row.status = was.status;
    }
    rows.push_back(std::make_shared<const StreamHealthData>(std::move(row)));
  }
  // A new list is made even when each record was reused, unlike the channel list; what is shared
  // here is the records, not the list.
  return std::make_shared<const HealthRows>(std::move(rows));
}
}  // namespace

QFuture<QHash<QString, StreamHealthData>> AppDatabase::healthByUrl() {
  return runJob<QHash<QString, StreamHealthData>>([](SqliteDb &db) {
    // Filled as the rows come, without a list of them first.
    QHash<QString, StreamHealthData> out;
    out.reserve(static_cast<qsizetype>(countRows(db, "FROM \"stream_health\"")));
    Stmt st = db.prepare("SELECT " + dbdetail::selectList<StreamHealthData>() + " FROM \"stream_health\"");
    while (st.step()) {
      StreamHealthData row = dbdetail::readRow<StreamHealthData>(st);
      out.insert(row.url, std::move(row));
    }
    return out;
  });
}

std::unique_ptr<Watch<HealthRows>> AppDatabase::watchHealth() {
  return makeReusingWatch<HealthRows>(tb::kStreamHealth, readHealthSharing);
}

QFuture<void> AppDatabase::pruneHealth() {
  return runJob<void>([](SqliteDb &db) {
    // Looks at all channels, not just visible ones, so switching a source off does not cost it its
    // health records.
    db.prepare("DELETE FROM stream_health WHERE url NOT IN (SELECT url FROM channels)").exec();
  });
}

// --- Guide ---

QFuture<void> AppDatabase::setEpgMatch(QString channelKey, std::optional<QString> epgChannelId) {
  return runJob<void>([key = std::move(channelKey), id = std::move(epgChannelId)](SqliteDb &db) {
    // No id means no match: the stored one is removed, and announced only if there was one. With
    // an id, the row is added or, for a known key, updated.
    if (!id) {
      if (dbdetail::execWith(db, "DELETE FROM \"epg_matches\" WHERE \"channel_key\" = ?", key) > 0)
        db.announce(tb::kEpgMatches);
      return;
    }
    db.insert(EpgMatchesCompanion::insert(key, *id), InsertMode::OnConflictUpdate, "channel_key");
  });
}

namespace {
constexpr std::uint32_t kGuideTables = tb::kEpgPrograms | tb::kEpgChannels | tb::kEpgImports;

// A generation's table as it stands quoted in every statement, so the
// statements of one table are found by it.
std::string quotedTable(std::int64_t generation) {
  return "\"" + schema::epgGenerationTable(generation).toStdString() + "\"";
}

std::vector<std::int64_t> generations(SqliteDb &db, const char *sql) {
  Stmt st = db.prepare(sql);
  std::vector<std::int64_t> out;
  while (st.step()) out.push_back(st.int64(0));
  return out;
}

std::vector<std::int64_t> currentGenerations(SqliteDb &db) {
  return generations(db, "SELECT \"generation\" FROM \"epg_imports\" WHERE \"current\" = 1 ORDER BY 1");
}

// Points the programme view at the current generations' tables.
void refreshProgramsView(SqliteDb &db) { db.execScript(schema::epgProgramsViewSql(currentGenerations(db))); }

std::int64_t newGeneration(SqliteDb &db, const QString &url, bool current) {
  // The row goes in first, because its id names the table made after it. Both callers run this in
  // a transaction, so a row never stands without its table. With `current` false the programme
  // view does not read the table yet.
  Stmt st = db.prepare("INSERT INTO \"epg_imports\" (\"source_url\", \"current\") VALUES (?, ?)");
  st.bind(1, url);
  st.bind(2, current);
  st.exec();
  // Has to be read before another insert on this connection changes it.
  const std::int64_t generation = sqlite3_last_insert_rowid(db.handle());
  db.execScript(schema::createEpgGenerationSql(generation));
  db.execScript(schema::createEpgGenerationIndexSql(generation, true));
  return generation;
}

// Drops a generation's table and its row, whatever it is.
void removeGeneration(SqliteDb &db, std::int64_t generation) {
  // If the generation may be current, the caller must refresh the programme view in the same
  // transaction, because the view names its tables.
  db.execScript(schema::dropEpgGenerationSql(generation));
  dbdetail::execWith(db, "DELETE FROM \"epg_imports\" WHERE \"generation\" = ?", generation);
  // Statements kept for reuse that name the dropped table are found by its quoted name and let go.
  db.forgetStatements(quotedTable(generation));
}

// A generation's programmes take the ids from generation << 32 on, so ids
// stay unique across generations.
constexpr int kIdBitsPerGeneration = 32;

std::int64_t nextId(SqliteDb &db, std::int64_t generation) {
  // An empty table of generation 3 starts at 3 << 32, which is 12884901888. If the highest id
  // there is 12884901890, the next is 12884901891. So later batches go on where earlier ones
  // stopped.
  Stmt st = db.prepare("SELECT MAX(\"id\") FROM " + quotedTable(generation));
  if (st.step() && !st.isNull(0)) return st.int64(0) + 1;
  return generation << kIdBitsPerGeneration;
}

// Fails unless `generation` is a hidden generation of `url`.
void requireHidden(SqliteDb &db, std::int64_t generation, const QString &url) {
  // Turns away three cases with one query: the generation was dropped, belongs to another address,
  // or has been made current. Callers ask within the transaction that writes, so the answer still
  // holds when they do.
  Stmt st = db.prepare(
      "SELECT 1 FROM \"epg_imports\" WHERE \"generation\" = ? AND \"source_url\" = ? AND \"current\" = 0");
  st.bind(1, generation);
  st.bind(2, url);
  if (!st.step())
    throw DatabaseException(
        DatabaseException::Kind::NoSuchRow,
        QStringLiteral("No guide import %1 in progress for this address").arg(generation));
}

// The key of each channel id, added where missing; a run of rows of one
// channel costs one comparison.
class ChannelKeys {
 public:
  // Made anew for each insertPrograms call, so a key added in a transaction that was rolled back
  // is not remembered into the next batch.
  explicit ChannelKeys(SqliteDb &db) : db_(db) {}
  std::int64_t operator()(std::string_view channel) {
    if (hasLast_ && channel == last_) return lastKey_;
    auto it = known_.find(std::string(channel));
    if (it == known_.end()) it = known_.emplace(std::string(channel), lookUp(channel)).first;
    // A view of the map's own key, not of the argument, whose buffer may go away. Map nodes stay
    // in place when the table grows and no entry is erased, so the view stays good.
    last_ = it->first;
    lastKey_ = it->second;
    hasLast_ = true;
    return lastKey_;
  }

 private:
  std::int64_t lookUp(std::string_view channel) {
    // An id seen in an earlier import keeps its key; only an unknown one is inserted, and its new
    // row id is the key.
    Stmt find = db_.prepare("SELECT \"id\" FROM \"epg_channel_ids\" WHERE \"channel_id\" = ?");
    find.bindUtf8(1, channel);
    if (find.step()) return find.int64(0);
    Stmt add = db_.prepare("INSERT INTO \"epg_channel_ids\" (\"channel_id\") VALUES (?)");
    add.bindUtf8(1, channel);
    add.exec();
    return sqlite3_last_insert_rowid(db_.handle());
  }

  SqliteDb &db_;
  std::unordered_map<std::string, std::int64_t> known_;
  std::string_view last_;
  std::int64_t lastKey_ = 0;
  // Needed because a fresh `last_` is an empty view and would equal an empty channel id before any
  // key was looked up.
  bool hasLast_ = false;
};

void bindText(Stmt &ins, int i, const EpgProgramChunk &chunk, EpgProgramChunk::Span s) {
  // A negative size stands for an absent text and is stored as null; a size of 0 is a text that is
  // empty.
  if (s.size < 0)
    ins.bindNull(i);
  else
    ins.bindUtf8(i, chunk.text(s));
}

// "INSERT OR IGNORE INTO <table> (<the stored columns>) VALUES " and one
// row's "(?, ...)".
std::pair<std::string, std::string> insertProgramsSql(std::int64_t generation) {
  std::string names;
  std::string params;
  // The names come out in the order of kColumns, and the macros that bind the values expand in the
  // declaration's order, so the two must agree. The Import column is not stored, and the channel
  // column is written under the key column's name, since it holds a number rather than the
  // channel's text.
  for (const programcolumns::Column &c : programcolumns::kColumns) {
    if (c.kind == programcolumns::Kind::Import) continue;
    if (!names.empty()) {
      names += ", ";
      params += ", ";
    }
    names += std::string("\"") +
             (c.kind == programcolumns::Kind::Channel ? programcolumns::kChannelKeyColumn : c.name) + "\"";
    params += "?";
  }
  return {"INSERT OR IGNORE INTO " + quotedTable(generation) + " (" + names + ") VALUES ",
          "(" + params + ")"};
}

// One run of an insert statement costs about as much as the rows it
// writes, so the rows go 64 to a statement, the rest in halving groups. A
// row without an id takes the next one of the generation. A channel and
// start the table holds already is passed over. Gives the rows written.
std::int64_t insertPrograms(SqliteDb &db, std::int64_t generation, const EpgProgramChunk &chunk) {
  constexpr std::size_t kMaxRowsPerInsert = 64;
  constexpr int kValuesPerRow = programcolumns::kStoredCount;
  const auto [head, oneRow] = insertProgramsSql(generation);
  const std::vector<EpgProgramChunk::Row> &rows = chunk.rows();
  ChannelKeys keys(db);
  // Read once and counted on in memory. A row that is passed over as a duplicate still uses up its
  // number, so the ids may have gaps.
  std::int64_t nextFree = nextId(db, generation);
  std::int64_t written = 0;
  std::size_t i = 0;
  // With 150 rows, n = 64 runs twice and leaves 22; 32 is too large; 16 leaves 6; 8 is too large;
  // 4 leaves 2, and 2 finishes. The halving ends at 1, so no row can be left over. Sizes that do
  // not fit are skipped before their statement is prepared, and at most seven different texts
  // arise for a table.
  for (std::size_t n = kMaxRowsPerInsert; n > 0; n /= 2) {
    if (rows.size() - i < n) continue;
    std::string sql = head;
    for (std::size_t k = 0; k < n; ++k) sql += (k > 0 ? ", " : "") + oneRow;
    Stmt ins = db.prepare(sql);
    for (; rows.size() - i >= n; i += n) {
      ins.reset();
      for (std::size_t k = 0; k < n; ++k) {
        const EpgProgramChunk::Row &r = rows[i + k];
        // Parameters count from 1 across the whole statement, and each row takes kValuesPerRow of
        // them, so row k starts at k * kValuesPerRow + 1.
        int at = 1 + static_cast<int>(k) * kValuesPerRow;
        // The stored columns in order, as the declaration gives them.
#define SOLVANE_BIND_Key(Member) ins.bind(at++, r.id ? *r.id : nextFree++);
// May run a look-up or an insert of its own while `ins` is only partly bound. That does not
// disturb it, as `ins` has not been stepped yet.
#define SOLVANE_BIND_Channel(Member) ins.bind(at++, keys(chunk.text(r.texts[programcolumns::k##Member])));
#define SOLVANE_BIND_Time(Member) ins.bind(at++, r.times[programcolumns::k##Member]);
#define SOLVANE_BIND_Text(Member) bindText(ins, at++, chunk, r.texts[programcolumns::k##Member]);
// An absent text is told by its span, so optional and required texts are bound alike.
#define SOLVANE_BIND_OptText SOLVANE_BIND_Text
// Expands to nothing, matching the column that insertProgramsSql leaves out. A value bound here
// would shift the ones after it.
#define SOLVANE_BIND_Import(Member)
#define SOLVANE_BIND(kind, member, Member, column) SOLVANE_BIND_##kind(Member)
        // Becomes one bind for each stored column, and each moves `at` on by one. A new column
        // kind needs its own macro above.
        SOLVANE_EPG_PROGRAM_COLUMNS(SOLVANE_BIND)
#undef SOLVANE_BIND
#undef SOLVANE_BIND_Key
#undef SOLVANE_BIND_Channel
#undef SOLVANE_BIND_Time
#undef SOLVANE_BIND_Text
#undef SOLVANE_BIND_OptText
#undef SOLVANE_BIND_Import
      }
      // Ignored rows are not in this count, so the total can be lower than the number of rows
      // given.
      written += ins.exec();
    }
  }
  return written;
}

// Keeps only the first (lowest id) programme of each channel and start.
void keepFirstPerStart(SqliteDb &db, std::int64_t generation) {
  const std::string t = quotedTable(generation);
  // Each row is compared with the one before it in its channel, by start and then id. Starts 100
  // (id 5), 100 (id 7) and 200 (id 9) have the previous values null, 100 and 100, so only id 7 is
  // deleted. The first row of a channel has a null there, which equals nothing, so it stays.
  db.prepare("DELETE FROM " + t +
             " WHERE \"id\" IN (SELECT \"id\" FROM (SELECT \"id\", \"start\", lag(\"start\") "
             "OVER (PARTITION BY \"channel\" ORDER BY \"start\", \"id\") AS \"previous\" FROM " +
             t + ") WHERE \"start\" = \"previous\")")
      .exec();
}
}  // namespace

QFuture<void> AppDatabase::replaceEpgSource(QString sourceUrl, std::vector<EpgChannelsCompanion> channels,
                                            std::vector<EpgProgramsCompanion> programs) {
  return runJob<void>([url = std::move(sourceUrl), channels = std::move(channels),
                       programs = std::move(programs)](SqliteDb &db) mutable {
    // Checked and gathered before the transaction, so an invalid programme leaves the stored guide
    // untouched and the write lock is not held for the preparation.
    EpgProgramChunk chunk;
    for (const EpgProgramsCompanion &p : programs) {
      dbdetail::validate(p, true);
      chunk.add(p, p.id.present() ? std::optional<std::int64_t>(p.id.value()) : std::nullopt);
    }
    db.transaction([&] {
      // The numbers are collected and the read closed before any table goes, because SQLite
      // refuses to drop a table while a read is open. Hidden generations are included, so an
      // import in progress for this address ends here: its next batch finds no generation and
      // fails.
      Stmt of = db.prepare("SELECT \"generation\" FROM \"epg_imports\" WHERE \"source_url\" = ?");
      of.bind(1, url);
      std::vector<std::int64_t> old;
      while (of.step()) old.push_back(of.int64(0));
      of.reset();
      for (const std::int64_t g : old) removeGeneration(db, g);
      dbdetail::execWith(db, "DELETE FROM \"epg_channels\" WHERE \"source_url\" = ?", url);
      // Current from the start, since the whole replacement is a single transaction and nobody
      // sees the table half filled.
      const std::int64_t generation = newGeneration(db, url, true);
      db.insertAll(channels, InsertMode::OrReplace);
      insertPrograms(db, generation, chunk);
      // After both the removals and the new generation, because the view is built from the rows
      // marked current at this moment.
      refreshProgramsView(db);
      db.announce(kGuideTables);
    });
  });
}

QFuture<std::int64_t> AppDatabase::beginEpgImport(QString sourceUrl) {
  return runJob<std::int64_t>([url = std::move(sourceUrl)](SqliteDb &db) {
    // The number goes with each later batch and with the commit. An import that is given up leaves
    // its hidden table behind until dropEpgGeneration removes it. Nothing visible changes, so
    // nothing is announced.
    return db.transaction([&] { return newGeneration(db, url, false); });
  });
}

EpgProgramChunk::Span EpgProgramChunk::addText(QStringView text) {
  // Straight into the buffer: at most three bytes per UTF-16 unit.
  const std::size_t at = bytes_.size();
  // At least doubles when it has to grow, so adding many short texts does not move the buffer each
  // time.
  if (bytes_.capacity() < at + 3 * static_cast<std::size_t>(text.size()))
    bytes_.reserve(std::max(2 * bytes_.capacity(), at + 3 * static_cast<std::size_t>(text.size())));
  bytes_.resize(at + 3 * static_cast<std::size_t>(text.size()));
  // A new encoder for each text, so half a surrogate pair at the end of one cannot run into the
  // next.
  QStringEncoder utf8(QStringEncoder::Utf8);
  char *end = utf8.appendToBuffer(bytes_.data() + at, text);
  // Cuts off what the worst case left over. The text "é" is one unit: three bytes are set aside,
  // two are written and one is given back.
  bytes_.resize(static_cast<std::size_t>(end - bytes_.data()));
  // Gives an offset rather than a pointer, because the buffer moves when it grows. The size is
  // signed so that a negative one can stand for an absent text.
  return {static_cast<std::uint32_t>(at), static_cast<std::int32_t>(bytes_.size() - at)};
}

QFuture<std::int64_t> AppDatabase::addEpgImportPrograms(std::int64_t generation, QString sourceUrl,
                                                        std::vector<EpgProgram> programs) {
  // The texts are packed before the job is posted, so the work is done on the caller's side and
  // not while the database waits.
  EpgProgramChunk chunk;
  for (const EpgProgram &p : programs) chunk.add(p);
  return addEpgImportPrograms(generation, std::move(sourceUrl), std::move(chunk));
}

QFuture<std::int64_t> AppDatabase::addEpgImportPrograms(std::int64_t generation, QString sourceUrl,
                                                        EpgProgramChunk programs) {
  auto chunk = std::make_shared<const EpgProgramChunk>(std::move(programs));
  return runJob<std::int64_t>(
      [generation, url = std::move(sourceUrl), chunk = std::move(chunk)](SqliteDb &db) {
        // Each batch is committed alone. If a later one fails, the earlier rows stay in the hidden
        // table, where the programme view does not show them.
        return db.transaction([&] {
          requireHidden(db, generation, url);
          return insertPrograms(db, generation, *chunk);
        });
      });
}

QFuture<QList<std::int64_t>> AppDatabase::commitEpgImport(std::int64_t generation, QString sourceUrl,
                                                          std::vector<EpgChannelsCompanion> channels,
                                                          bool onePerStart) {
  return runJob<QList<std::int64_t>>(
      [generation, onePerStart, url = std::move(sourceUrl), channels = std::move(channels)](SqliteDb &db) {
        // In a transaction of its own: the swap stays short.
        if (onePerStart) {
          db.transaction([&] {
            requireHidden(db, generation, url);
            keepFirstPerStart(db, generation);
          });
        }
        return db.transaction([&] {
          // Asked again because the clean-up above ended its transaction, and the generation must
          // still be hidden in this one.
          requireHidden(db, generation, url);
          dbdetail::execWith(db, "DELETE FROM \"epg_channels\" WHERE \"source_url\" = ?", url);
          db.insertAll(channels, InsertMode::OrReplace);
          // Read before the marks change, or the new generation would be listed as well. The
          // replaced tables are only hidden here; the caller drops them with dropEpgGeneration,
          // which keeps that slower work out of this transaction.
          QList<std::int64_t> replaced;
          Stmt old = db.prepare(
              "SELECT \"generation\" FROM \"epg_imports\" WHERE \"source_url\" = ? AND \"current\" = 1");
          old.bind(1, url);
          while (old.step()) replaced.append(old.int64(0));
          old.reset();
          // First no generation of the address is current, then just this one, so an address
          // cannot end with two. The view is refreshed after both updates, as it follows these
          // marks.
          dbdetail::execWith(db, "UPDATE \"epg_imports\" SET \"current\" = 0 WHERE \"source_url\" = ?", url);
          dbdetail::execWith(db, "UPDATE \"epg_imports\" SET \"current\" = 1 WHERE \"generation\" = ?",
                             generation);
          refreshProgramsView(db);
          db.announce(kGuideTables);
          return replaced;
        });
      });
}

namespace {
// Pages given back per step (1 MiB): a step that moves pages stays a short
// job.
constexpr std::int64_t kPagesPerFreeStep = 256;
// Free space that a file made without incremental vacuum is rebuilt for:
// this much, or a quarter of the file.
constexpr std::int64_t kVacuumFreeBytes = 16LL * 1024 * 1024;

std::int64_t pragmaInt(SqliteDb &db, const char *sql) {
  // Gives the first column of the first row, or 0 without one. The reset closes the read, so it is
  // not in the way of a vacuum or checkpoint that follows.
  Stmt st = db.prepare(sql);
  const std::int64_t v = st.step() ? st.int64(0) : 0;
  st.reset();
  return v;
}
}  // namespace

QFuture<void> AppDatabase::dropEpgGeneration(std::int64_t generation, bool returnSpace) {
  return runJob<void>([generation, returnSpace](SqliteDb &db) {
    // One transaction around the check, the drop and the optional shrinking. `shrink` is a
    // parameter so that the drop can be tried again without it.
    const auto drop = [&](bool shrink) {
      db.transaction([&] {
        Stmt current =
            db.prepare("SELECT 1 FROM \"epg_imports\" WHERE \"generation\" = ? AND \"current\" = 1");
        current.bind(1, generation);
        // A current generation is left alone without an error, since the programme view still
        // reads its table.
        if (current.step()) return;
        current.reset();
        const std::int64_t freeBefore = pragmaInt(db, "PRAGMA freelist_count");
        // Hidden rows: nothing to announce.
        removeGeneration(db, generation);
        // The difference is what this drop freed, leaving out pages that were free before. It is 0
        // or less when there is nothing to give back.
        const std::int64_t freed = pragmaInt(db, "PRAGMA freelist_count") - freeBefore;
        // Pages cut off at the end are never written to the log. Bounded:
        // where other tables' pages lie after them, they are moved.
        if (shrink && freed > 0 && pragmaInt(db, "PRAGMA auto_vacuum") == 2) {
          // At most 1024 pages, four free steps. A drop that freed 300 pages gives back 300; one
          // that freed 5000 gives back 1024, and the rest is left for returnFreeSpace.
          db.execScript(
              QStringLiteral("PRAGMA incremental_vacuum(%1)").arg(std::min(freed, 4 * kPagesPerFreeStep)));
        }
      });
    };
    // Without the wish for space the drop runs plainly, and the connection's temp_store setting is
    // not changed.
    if (!returnSpace) return drop(false);
    // The statement's journal stays in memory, off a disk that may be full.
    db.execScript(QStringLiteral("PRAGMA temp_store = MEMORY"));
    try {
      // The inner try deals with a full disk, the outer one puts temp_store back whatever went
      // wrong, including a failure of the second drop. The second try starts afresh, as the failed
      // attempt was a transaction of its own.
      try {
        drop(true);
      } catch (const DatabaseException &e) {
        // Pages to move that the disk has no room for: the plain drop may fit.
        if (!e.diskFull()) throw;
        drop(false);
      }
    } catch (...) {
      db.execScript(QStringLiteral("PRAGMA temp_store = DEFAULT"));
      throw;
    }
    db.execScript(QStringLiteral("PRAGMA temp_store = DEFAULT"));
  });
}

QFuture<QList<std::int64_t>> AppDatabase::hiddenEpgGenerations() {
  return runJob<QList<std::int64_t>>([](SqliteDb &db) {
    QList<std::int64_t> out;
    // Holds imports still being filled as well as generations that a commit replaced: the mark
    // does not tell them apart, so a caller must know its running imports before dropping any.
    for (const std::int64_t g :
         generations(db, "SELECT \"generation\" FROM \"epg_imports\" WHERE \"current\" = 0 ORDER BY 1"))
      out.append(g);
    return out;
  });
}

namespace {
// As the guide reader's bound: no real programme lasts longer.
constexpr std::int64_t kLongestProgrammeSeconds = 7 * 24 * 3600;
}  // namespace

QFuture<void> AppDatabase::cleanupEpg(QDateTime cutoff, QList<QString> keepSourceUrls) {
  return runJob<void>([cutoff = std::move(cutoff), keep = std::move(keepSourceUrls)](SqliteDb &db) {
    // With an empty list no address counts as kept, and the guide data of all addresses is
    // removed.
    const QString keepJson = dbdetail::jsonArray(keep);
    // Addresses no longer kept lose every generation, hidden ones included.
    Stmt gone = db.prepare(
        "SELECT \"generation\", \"current\" FROM \"epg_imports\" WHERE \"source_url\" NOT IN (SELECT value "
        "FROM "
        "json_each(?))");
    gone.bind(1, keepJson);
    // Gathered first and the read closed, because tables cannot be dropped while it is open.
    std::vector<std::pair<std::int64_t, bool>> dropped;
    while (gone.step()) dropped.emplace_back(gone.int64(0), gone.int64(1) != 0);
    gone.reset();
    if (!dropped.empty()) {
      db.transaction([&] {
        for (const auto &[g, current] : dropped) removeGeneration(db, g);
        // Some of the dropped generations may have been current, and the view must not go on
        // naming their tables.
        refreshProgramsView(db);
        db.announce(tb::kEpgImports | tb::kEpgPrograms);
      });
    }
    // One pass over each table: no index serves any condition. Times no
    // programme has (stored by an earlier version) would never end.
    for (const std::int64_t g : currentGenerations(db)) {
      // Removes three sorts: ended before the cutoff, stopping no later than they start, and
      // longer than 604,800 seconds. A programme that stops exactly at the cutoff stays. Hidden
      // tables are not touched, so an import in progress keeps its rows.
      Stmt old = db.prepare("DELETE FROM " + quotedTable(g) +
                            " WHERE \"stop\" < ? OR \"stop\" <= \"start\" OR \"stop\" - \"start\" > ?");
      old.bind(1, cutoff);
      old.bind(2, kLongestProgrammeSeconds);
      if (old.exec() > 0) db.announce(tb::kEpgPrograms);
    }
    if (dbdetail::execWith(
            db, "DELETE FROM \"epg_channels\" WHERE \"source_url\" NOT IN (SELECT value FROM json_each(?))",
            keepJson) > 0) {
      db.announce(tb::kEpgChannels);
    }
    // Channel keys no table holds; only while no import writes (a hidden
    // table has no index to look them up in).
    if (generations(db, "SELECT \"generation\" FROM \"epg_imports\" WHERE \"current\" = 0 LIMIT 1").empty()) {
      // "WHERE 1" lets each current table add a condition of the same form, and a key goes only if
      // none of the tables uses it. With no current generation there is no condition, and all keys
      // go.
      std::string unused = "DELETE FROM \"epg_channel_ids\" WHERE 1";
      for (const std::int64_t g : currentGenerations(db))
        unused += " AND NOT EXISTS (SELECT 1 FROM " + quotedTable(g) +
                  " AS p WHERE p.\"channel\" = \"epg_channel_ids\".\"id\")";
      Stmt prune = db.prepare(unused);
      prune.exec();
    }
  });
}

std::unique_ptr<Watch<std::vector<EpgMatch>>> AppDatabase::watchEpgMatches() {
  return makeWatch<std::vector<EpgMatch>>(
      tb::kEpgMatches, [](SqliteDb &db) { return db.selectRows<EpgMatch>("FROM \"epg_matches\""); });
}

std::unique_ptr<Watch<std::vector<EpgChannel>>> AppDatabase::watchEpgChannels() {
  return makeWatch<std::vector<EpgChannel>>(tb::kEpgChannels, [](SqliteDb &db) {
    return db.selectRows<EpgChannel>("FROM \"epg_channels\" ORDER BY rowid");
  });
}

QFuture<std::vector<EpgProgram>> AppDatabase::programsBetween(QDateTime from, QDateTime to,
                                                              std::optional<QList<QString>> channelIds) {
  return runJob<std::vector<EpgProgram>>(
      [from = std::move(from), to = std::move(to), ids = std::move(channelIds)](SqliteDb &db) {
        // The view holds the current generations only.
        std::string sql = "FROM \"epg_programs\" WHERE \"stop\" > ? AND \"start\" < ?";
        // No list means all channels; an empty list means none.
        if (ids) sql += " AND \"channel_id\" IN (SELECT value FROM json_each(?))";
        sql += " ORDER BY \"channel_id\", \"start\"";
        return db.selectRows<EpgProgram>(sql, [&](Stmt &st) {
          st.bind(1, from);
          st.bind(2, to);
          if (ids) st.bind(3, dbdetail::jsonArray(*ids));
        });
      });
}

std::unique_ptr<Watch<std::int64_t>> AppDatabase::watchEpgVersion() {
  return makeWatch<std::int64_t>(tb::kEpgPrograms, [](SqliteDb &db) {
    // Counted on each table's index.
    std::int64_t c = 0;
    std::int64_t m = 0;
    // Sums the rows and takes the highest id over the current tables. An empty table has a null
    // maximum and adds nothing.
    for (const std::int64_t g : currentGenerations(db)) {
      Stmt st = db.prepare("SELECT COUNT(*), MAX(\"id\") FROM " + quotedTable(g));
      if (!st.step())
        throw DatabaseException(DatabaseException::Kind::NoSuchRow,
                                QStringLiteral("Guide version query returned no row"));
      c += st.int64(0);
      if (!st.isNull(1)) m = std::max(m, st.int64(1));
    }
    // One number that moves when either part does: 2 rows with highest id 5 give 62 ^ 5 = 59. As
    // each generation numbers its rows from its own range, a new import with the same row count
    // still gives another value, unless its rows brought ids of their own. It is to be compared
    // for change, not read as a rising counter.
    return (c * 31) ^ m;
  });
}

QFuture<bool> AppDatabase::returnFreeSpace() {
  return runJob<bool>([](SqliteDb &db) {
    // Measured before the step, so it tells whether one step was enough. With 600 free pages the
    // calls leave 344, then 88, and return true both times; the third returns false. True means
    // that the caller should call again.
    const std::int64_t freePages = pragmaInt(db, "PRAGMA freelist_count");
    if (freePages > 0) {
      // Mode 2 is SQLite's incremental vacuum, the only mode in which pages can be given back in
      // steps. A file in another mode is rebuilt, as the new mode takes hold only through a
      // VACUUM, and only when the free space is worth it: 16 MiB is 4096 pages of 4 KiB.
      if (pragmaInt(db, "PRAGMA auto_vacuum") == 2) {
        db.execScript(QStringLiteral("PRAGMA incremental_vacuum(%1)").arg(kPagesPerFreeStep));
        if (freePages > kPagesPerFreeStep) return true;
      } else if (freePages * pragmaInt(db, "PRAGMA page_size") >= kVacuumFreeBytes ||
                 freePages * 4 >= pragmaInt(db, "PRAGMA page_count")) {
        // Rebuilds the file in one job, holding the write lock throughout;
        // from then on freed pages go back in steps.
        db.execScript(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL; VACUUM;"));
      }
    }
    return false;
  });
}

QFuture<bool> AppDatabase::truncateLog() {
  // The first column of the checkpoint's row is its busy mark: 0 when it ran through, 1 when
  // another connection kept it from finishing.
  return runJob<bool>([](SqliteDb &db) { return pragmaInt(db, "PRAGMA wal_checkpoint(TRUNCATE)") == 0; });
}

QFuture<void> AppDatabase::copyLogBack() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  post([promise](SqliteDb *db, const DatabaseException *) {
    // Without a database there is no log to copy, so the future finishes normally and carries no
    // failure.
    if (!db) {
      promise->finish();
      return;
    }
    // The job ends here without waiting. The promise is shared so that it lives on until the
    // copying reports back.
    db->copyLogBack().then([promise] { promise->finish(); });
  });
  return done;
}

// --- Favourites ---

QFuture<void> AppDatabase::addFavorite(QString channelKey, QString name) {
  // One job: two overlapping calls can no longer take the same position.
  return runJob<void>([key = std::move(channelKey), name = std::move(name)](SqliteDb &db) {
    Stmt st = db.prepare("SELECT COALESCE(MAX(position), -1) AS m FROM favorites");
    // An empty table gives -1, so the first favourite gets position 0; after a highest of 4 the
    // next gets 5. A key that is stored already is updated instead, which moves it to the end.
    const std::int64_t m = st.step() ? st.int64(0) : -1;
    st.reset();
    db.insert(FavoritesCompanion::insert(key, name, m + 1), InsertMode::OnConflictUpdate, "channel_key");
  });
}

QFuture<void> AppDatabase::reorderFavorites(QList<QString> channelKeys) {
  return runJob<void>([keys = std::move(channelKeys)](SqliteDb &db) {
    if (keys.isEmpty()) return;
    // One transaction and one announcement, so watches do not see a half-moved order.
    db.transaction([&] {
      Stmt st = db.prepare("UPDATE \"favorites\" SET \"position\" = ? WHERE \"channel_key\" = ?");
      for (qsizetype i = 0; i < keys.size(); ++i) {
        st.reset();
        // The place in the list becomes the position, from 0. A key that is not a favourite
        // matches no row and is passed over, and a key listed twice ends at its later place.
        st.bind(1, std::int64_t{i});
        st.bind(2, keys[i]);
        st.exec();
      }
      db.announce(tb::kFavorites);
    });
  });
}

QFuture<void> AppDatabase::removeFavorite(QString channelKey) {
  return runJob<void>([key = std::move(channelKey)](SqliteDb &db) {
    if (dbdetail::execWith(db, "DELETE FROM \"favorites\" WHERE \"channel_key\" = ?", key) > 0)
      db.announce(tb::kFavorites);
  });
}

std::unique_ptr<Watch<std::vector<Favorite>>> AppDatabase::watchFavorites() {
  return makeWatch<std::vector<Favorite>>(tb::kFavorites, [](SqliteDb &db) {
    // Ties (a favourite a reorder left out keeps its old position) in the
    // order the favourites were added, so every read gives the same order.
    return db.selectRows<Favorite>("FROM \"favorites\" ORDER BY \"position\", rowid");
  });
}

// --- Watch history ---

QFuture<void> AppDatabase::recordWatching(QString channelKey, QString name, std::int64_t seconds) {
  return runJob<void>([key = std::move(channelKey), name = std::move(name), seconds](SqliteDb &db) {
    // In the update the bare total_seconds is the stored value and the excluded one is the new
    // value: 120 stored and 30 reported make 150. Name and time are simply replaced.
    Stmt up = db.prepare(
        "INSERT INTO watch_history (channel_key, name, last_watched, total_seconds) VALUES (?, ?, "
        "?, ?) ON CONFLICT(channel_key) DO UPDATE SET name = excluded.name, last_watched = "
        "excluded.last_watched, total_seconds = total_seconds + excluded.total_seconds");
    up.bind(1, key);
    up.bind(2, name);
    up.bind(3, dbdetail::nowSeconds());
    up.bind(4, seconds);
    up.exec();
    // Announced so the home screen's history follows what is watched.
    db.announce(tb::kWatchHistory);
    // Runs after the upsert, so the channel just watched is among the 100 kept. The history watch
    // reads the latest 30, so this trimming does not change what it shows.
    db.prepare(
          "DELETE FROM watch_history WHERE channel_key NOT IN (SELECT channel_key FROM "
          "watch_history ORDER BY last_watched DESC LIMIT 100)")
        .exec();
  });
}

std::unique_ptr<Watch<std::vector<HistoryEntry>>> AppDatabase::watchHistoryEntries() {
  return makeWatch<std::vector<HistoryEntry>>(tb::kWatchHistory, [](SqliteDb &db) {
    return db.selectRows<HistoryEntry>("FROM \"watch_history\" ORDER BY \"last_watched\" DESC LIMIT 30");
  });
}

QFuture<void> AppDatabase::clearHistory() {
  return runJob<void>([](SqliteDb &db) {
    if (db.prepare("DELETE FROM \"watch_history\"").exec() > 0) db.announce(tb::kWatchHistory);
  });
}

// --- Reminders ---

QFuture<std::int64_t> AppDatabase::addReminder(RemindersCompanion reminder) {
  return runJob<std::int64_t>([reminder = std::move(reminder)](SqliteDb &db) { return db.insert(reminder); });
}

QFuture<void> AppDatabase::deleteReminder(std::int64_t id) {
  return runJob<void>([id](SqliteDb &db) {
    // An id that is already gone is no error and wakes no watch.
    if (dbdetail::execWith(db, "DELETE FROM \"reminders\" WHERE \"id\" = ?", id) > 0)
      db.announce(tb::kReminders);
  });
}

std::unique_ptr<Watch<std::vector<Reminder>>> AppDatabase::watchReminders() {
  return makeWatch<std::vector<Reminder>>(tb::kReminders, [](SqliteDb &db) {
    return db.selectRows<Reminder>("FROM \"reminders\" ORDER BY \"start\"");
  });
}

}  // namespace solvane

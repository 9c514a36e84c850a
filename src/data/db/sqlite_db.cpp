#include "data/db/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <cerrno>
#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif
#include <condition_variable>
#include <mutex>
#include <thread>

namespace solvane::dbdetail {

// Copies the write-ahead log back into the database file on a connection and
// thread of its own, so the database thread never waits for the disk.
class Checkpointer {
 public:
  // Log pages after which a commit asks for a checkpoint (SQLite's default).
  static constexpr int kPages = 1000;

  explicit Checkpointer(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Checkpointer(const Checkpointer &) = delete;
  Checkpointer &operator=(const Checkpointer &) = delete;

  void request() {
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
    }
    wake_.notify_one();
  }
  // Finishes after a pass that starts after this call.
  QFuture<void> pass() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
      waiting_.push_back(std::move(promise));
    }
    wake_.notify_one();
    return done;
  }

 private:
  void run() {
    sqlite3 *db = nullptr;
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return requested_ || stopping_; });
      if (stopping_) break;
      requested_ = false;
      std::vector<std::shared_ptr<QPromise<void>>> answered;
      answered.swap(waiting_);
      lock.unlock();
      if (!db &&
          (sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr) != SQLITE_OK ||
           // A first read opens the log; until then the connection knows nothing of it.
           sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_close(db);
        db = nullptr;
      }
      // Passive: never blocks the database thread's readers or writers; what
      // is busy is copied next time.
      if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      for (auto &p : answered) p->finish();
      lock.lock();
    }
    for (auto &p : waiting_) p->finish();
    lock.unlock();
    sqlite3_close(db);
  }

  QString path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stopping_ = false;
  std::vector<std::shared_ptr<QPromise<void>>> waiting_;
  std::thread thread_;
};

void throwSqlite(sqlite3 *db, int rc, const QString &context) {
  const int ext = db ? sqlite3_extended_errcode(db) : rc;
  const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  throw DatabaseException(DatabaseException::Kind::Sqlite,
                          QStringLiteral("%1: %2 (code %3)").arg(context, msg).arg(ext), ext);
}

void Stmt::bind(int i, const SqlValue &v) {
  if (const auto *n = std::get_if<std::int64_t>(&v))
    bind(i, *n);
  else if (const auto *t = std::get_if<QString>(&v))
    bind(i, *t);
  else if (const auto *d = std::get_if<double>(&v))
    check(sqlite3_bind_double(s_, i, *d));
  else
    bindNull(i);
}

bool Stmt::step() {
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(s_);
  throwSqlite(db_, rc, QString::fromUtf8(sqlite3_sql(s_)));
}

std::int64_t Stmt::exec() {
  while (step()) {
  }
  return sqlite3_changes64(db_);
}

namespace {
[[noreturn]] void nullField(const char *field) {
  throw DatabaseException(DatabaseException::Kind::Sqlite,
                          QStringLiteral("Column of field %1 is null").arg(QLatin1String(field)));
}
}  // namespace

void readField(const Stmt &st, int c, const char *field, std::int64_t &out) {
  if (st.isNull(c)) nullField(field);
  out = st.int64(c);
}
void readField(const Stmt &st, int c, const char *field, bool &out) {
  if (st.isNull(c)) nullField(field);
  out = st.int64(c) != 0;
}
void readField(const Stmt &st, int c, const char *field, QString &out) {
  if (st.isNull(c)) nullField(field);
  out = st.text(c);
}
void readField(const Stmt &st, int c, const char *field, QDateTime &out) {
  if (st.isNull(c)) nullField(field);
  out = QDateTime::fromSecsSinceEpoch(st.int64(c));
}

Channel readChannelRow(const Stmt &st, ChannelTextsWriter &texts, RepeatedTexts &repeated, int first) {
  Channel row;
  ChannelTexts::Values values;
  int c = first;
  Channel::fields(row, [&](const char *field, const char *, auto &member) {
    using Member = std::remove_cvref_t<decltype(member)>;
    if constexpr (std::is_same_v<Member, RowText<Channel>>) {
      if (!st.isNull(c)) {
        const std::string_view v = st.utf8(c);
        values[member.field] = QAnyStringView(QUtf8StringView(v.data(), qsizetype(v.size())));
      } else if (channelcolumns::kColumns[c - first].kind == channelcolumns::Kind::Packed) {
        nullField(field);
      }
    } else if constexpr (std::is_same_v<Member, OptText>) {
      if (st.isNull(c))
        member.reset();
      else
        member = repeated.text(st.utf8(c));
    } else {
      readField(st, c, field, member);
    }
    ++c;
  });
  row.setTexts(texts.write(values));
  return row;
}

template <>
Channel readRow<Channel>(const Stmt &st, int first) {
  ChannelTextsWriter texts(0);  // a block the size of the row
  RepeatedTexts repeated;
  return readChannelRow(st, texts, repeated, first);
}

namespace {

// The upgrade's view of the file, inside its transaction.
class Upgrade final : public schema::Migration {
 public:
  explicit Upgrade(SqliteDb &db) : db_(db) {}
  bool hasTable(const char *table) override {
    Stmt st = db_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, QString::fromLatin1(table));
    const bool found = st.step();
    st.reset();
    return found;
  }
  bool hasColumn(const char *table, const char *column) override {
    Stmt st = db_.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    st.bind(1, QString::fromLatin1(table));
    st.bind(2, QString::fromLatin1(column));
    const bool found = st.step();
    st.reset();
    return found;
  }
  void exec(const QString &sql) override { db_.execScript(sql); }
  std::vector<std::int64_t> integers(const QString &sql) override {
    Stmt st = db_.prepare(sql.toStdString());
    std::vector<std::int64_t> out;
    while (st.step()) out.push_back(st.int64(0));
    return out;
  }

 private:
  SqliteDb &db_;
};

}  // namespace

SqliteDb::SqliteDb(QString path) : path_(std::move(path)) {}

QFuture<void> SqliteDb::copyLogBack() {
  return checkpointer_ ? checkpointer_->pass() : QtFuture::makeReadyFuture();
}

SqliteDb::~SqliteDb() {
  // Closed first, so the last connection to close copies the whole log back.
  checkpointer_.reset();
  for (auto &entry : cache_) sqlite3_finalize(entry.second);
  if (db_) sqlite3_close_v2(db_);
}

namespace {

using Problem = DatabaseException::OpenProblem;

// By the effective user and its privileges, as opening a file inside is.
bool writableFolder(const QString &folder) {
#if defined(__unix__)
  return faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0;
#else
  return QFileInfo(folder).isWritable();
#endif
}

Problem classify(const DatabaseException &e, const QString &path, int systemErrno) {
  const QFileInfo info(path);
  if (info.isDir()) return Problem::Folder;
  if (!info.exists() && !writableFolder(info.absolutePath())) return Problem::ReadOnly;
  if (e.kind() == DatabaseException::Kind::NewerVersion) return Problem::NewerVersion;
  if (e.kind() == DatabaseException::Kind::ReadOnly) return Problem::ReadOnly;
  switch (e.sqliteCode() & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return Problem::Damaged;
    case SQLITE_READONLY: return Problem::ReadOnly;
    default: break;
  }
  if (e.sqliteCode() == SQLITE_IOERR_SHORT_READ) return Problem::Damaged;
  if (info.exists() && (systemErrno == EACCES || systemErrno == EPERM || !info.isReadable()))
    return Problem::Unreadable;
  return Problem::Other;
}

// One sentence for the log: what failed, never a statement's text. `said`:
// SQLite's own words on the failure.
QString reason(Problem problem, const DatabaseException &e, QString said) {
  if (said.isEmpty() || said == QLatin1String("not an error"))
    said = QString::fromUtf8(sqlite3_errstr(e.sqliteCode()));
  const QString sqlite = e.sqliteCode() != 0
                             ? QStringLiteral(" (SQLite: %1, code %2)").arg(said).arg(e.sqliteCode())
                             : QString();
  switch (problem) {
    case Problem::Damaged: return QStringLiteral("the file is damaged or is not a database") + sqlite;
    case Problem::Folder: return QStringLiteral("a folder stands where the file should be") + sqlite;
    case Problem::Unreadable: return QStringLiteral("the file cannot be read (no permission)") + sqlite;
    case Problem::ReadOnly:
    case Problem::NewerVersion: return e.message();
    case Problem::None:
    case Problem::Other: break;
  }
  // Our own refusals are sentences already.
  if (e.kind() != DatabaseException::Kind::Sqlite || e.sqliteCode() == 0) return e.message();
  return QStringLiteral("the file could not be opened or its schema could not be made current") + sqlite;
}

}  // namespace

void SqliteDb::ensureOpen() {
  if (failure_) throw *failure_;
  if (opened_) return;
  try {
    open();
    migrate();
    opened_ = true;
  } catch (const DatabaseException &e) {
    const Problem problem = classify(e, path_, db_ ? sqlite3_system_errno(db_) : 0);
    const QString said = !failedSaying_.isEmpty() ? failedSaying_
                         : db_                    ? QString::fromUtf8(sqlite3_errmsg(db_))
                                                  : QString();
    failure_ = DatabaseException(
        e.kind(), QStringLiteral("Cannot open database %1: %2").arg(path_, reason(problem, e, said)),
        e.sqliteCode(), problem);
    // Closed, so a move of the file aside leaves nothing of it open here.
    checkpointer_.reset();
    for (auto &entry : cache_) sqlite3_finalize(entry.second);
    cache_.clear();
    if (db_) {
      // The log of a file that failed stays as it is, beside it: no copy
      // into the file at the close, no removal.
      sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      int persist = 1;
      sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
      sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    throw *failure_;
  }
}

void SqliteDb::open() {
  const QFileInfo info(path_);
  QDir().mkpath(info.absolutePath());
  const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) throwSqlite(db_, rc, QStringLiteral("open"));
  sqlite3_extended_result_codes(db_, 1);
  // Another program (a shell, a backup tool) may hold the file briefly.
  sqlite3_busy_timeout(db_, 5000);
}

void SqliteDb::migrate() {
  // Reading the version is the first statement: a file that is not a
  // database fails here.
  Stmt v = prepare("PRAGMA user_version;");
  const int stored = v.step() ? static_cast<int>(v.int64(0)) : 0;
  v.reset();
  // A newer program's tables are not ours to change: not even the version is
  // written back, so that program still opens its file.
  if (stored > schema::kVersion) {
    throw DatabaseException(
        DatabaseException::Kind::NewerVersion,
        QStringLiteral("made by a newer version (schema %1; this version reads up to %2); "
                       "left unchanged")
            .arg(stored)
            .arg(schema::kVersion));
  }
  if (stored < 0) {
    throw DatabaseException(DatabaseException::Kind::Sqlite,
                            QStringLiteral("unknown schema version %1; left unchanged").arg(stored));
  }
  // A damaged file otherwise opens and fails query by query; the sources'
  // pages and the schema are few, so every start reads them through.
  if (stored > 0) {
    Stmt check = prepare("PRAGMA quick_check(sources)");
    const bool whole = check.step() && check.text(0) == QLatin1String("ok");
    check.reset();
    if (!whole)
      throw DatabaseException(DatabaseException::Kind::Sqlite, QStringLiteral("the sources table is damaged"),
                              SQLITE_CORRUPT);
  }
  // SQLite opens a file it may not write read-only without a word, and a
  // folder that takes no new files fails only the first write (the log and
  // its index live beside the file): every change would then be lost.
  if (sqlite3_db_readonly(db_, "main") == 1 || !writableFolder(QFileInfo(path_).absolutePath())) {
    throw DatabaseException(DatabaseException::Kind::ReadOnly,
                            QStringLiteral("the file or its folder is read-only, so nothing could be saved"));
  }
  // Freed pages can then go back to the disk in short steps; a file made
  // without it changes only with a VACUUM (AppDatabase::returnFreeSpace).
  if (stored == 0) execScript(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
  if (stored != schema::kVersion) {
    // The steps and the version write form one transaction, so an upgrade
    // cut short leaves the old version and the next opening starts again.
    execScript(QStringLiteral("BEGIN IMMEDIATE"));
    try {
      if (stored == 0) {
        for (const QString &s : schema::creationStatements()) execScript(s);
      } else {
        Upgrade steps(*this);
        schema::upgrade(stored, steps);
      }
      execScript(QStringLiteral("PRAGMA user_version = %1;").arg(schema::kVersion));
      execScript(QStringLiteral("COMMIT"));
    } catch (...) {
      failedSaying_ = QString::fromUtf8(sqlite3_errmsg(db_));  // before the rollback clears it
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  execScript(QStringLiteral("PRAGMA foreign_keys = ON"));
  // A commit then writes the log without waiting for the disk (the file
  // stays whole on a power cut; the last commits may be lost), so work split
  // into many short transactions, as a guide import is, stays cheap.
  Stmt mode = prepare("PRAGMA journal_mode = WAL");
  const bool wal = mode.step() && mode.text(0) == QLatin1String("wal");
  mode.reset();
  execScript(QStringLiteral("PRAGMA synchronous = NORMAL"));
  // A log that grew during a long write shrinks back once it is copied.
  execScript(QStringLiteral("PRAGMA journal_size_limit = 67108864"));
  if (wal) {
    // Replaces SQLite's own checkpoints, which run inside the committing job.
    checkpointer_ = std::make_unique<Checkpointer>(path_);
    sqlite3_wal_hook(
        db_,
        [](void *checkpointer, sqlite3 *, const char *, int pages) {
          if (pages >= Checkpointer::kPages) static_cast<Checkpointer *>(checkpointer)->request();
          return SQLITE_OK;
        },
        checkpointer_.get());
  }
}

Stmt SqliteDb::prepare(const std::string &sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) throwSqlite(db_, rc, QString::fromStdString(sql));
    it = cache_.emplace(sql, s).first;
  }
  Stmt st(db_, it->second);
  st.reset();
  return st;
}

void SqliteDb::forgetStatements(std::string_view containing) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->first.find(containing) != std::string::npos) {
      sqlite3_finalize(it->second);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

void SqliteDb::execScript(const QString &sql) {
  char *err = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(err);
    throw DatabaseException(
        DatabaseException::Kind::Sqlite,
        QStringLiteral("%1: %2 (code %3)").arg(sql, msg).arg(sqlite3_extended_errcode(db_)),
        sqlite3_extended_errcode(db_));
  }
}

void SqliteDb::begin() {
  if (txDepth_++ == 0) {
    try {
      prepare("BEGIN IMMEDIATE").exec();
    } catch (...) {
      txDepth_ = 0;
      throw;
    }
  }
}

void SqliteDb::commit() {
  if (--txDepth_ > 0) return;
  try {
    prepare("COMMIT").exec();
  } catch (...) {
    txDepth_ = 1;
    throw;  // the caller's catch rolls back
  }
  flushAnnouncements();
}

void SqliteDb::rollback() {
  if (txDepth_ > 1) {
    --txDepth_;
    return;  // the outermost transaction rolls back
  }
  txDepth_ = 0;
  pending_ = 0;
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDb::announce(std::uint32_t tables) {
  pending_ |= tables;
  if (txDepth_ == 0) flushAnnouncements();
}

void SqliteDb::flushAnnouncements() {
  const std::uint32_t t = pending_;
  pending_ = 0;
  if (t && onAnnounce) onAnnounce(t);
}

}  // namespace solvane::dbdetail

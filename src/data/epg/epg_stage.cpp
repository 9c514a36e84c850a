#include "data/epg/epg_stage.h"

#include "data/db/database_exception.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

namespace solvane {

namespace {

class StageWriter final : public XmltvSink {
 public:
  explicit StageWriter(const QString &path) : path_(path) {
    QFile::remove(path);
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      fail("open");
    exec(
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
        "CREATE TABLE epg_channels (id TEXT NOT NULL, names TEXT NOT NULL, icon TEXT);"
        "CREATE TABLE epg_programs (channel_id TEXT NOT NULL, start INTEGER NOT NULL, stop INTEGER NOT NULL,"
        " title TEXT NOT NULL, sub_title TEXT, description TEXT, category TEXT);"
        "BEGIN");
    channelSt_ = prepare("INSERT INTO epg_channels VALUES (?, ?, ?)");
    programmeSt_ = prepare("INSERT INTO epg_programs VALUES (?, ?, ?, ?, ?, ?, ?)");
  }
  ~StageWriter() override {
    sqlite3_finalize(channelSt_);
    sqlite3_finalize(programmeSt_);
    sqlite3_close(db_);
    if (!done_) QFile::remove(path_);
  }
  StageWriter(const StageWriter &) = delete;
  StageWriter &operator=(const StageWriter &) = delete;

  void channel(XmltvChannel &&c) override {
    bind(channelSt_, 1, c.id);
    bind(channelSt_, 2, c.displayNames.isEmpty() ? c.id : c.displayNames.join(u'\n'));
    bind(channelSt_, 3, c.icon);
    step(channelSt_);
    ++staged_.channels;
  }
  void programme(XmltvProgramme &&p) override {
    bind(programmeSt_, 1, p.channelId);
    sqlite3_bind_int64(programmeSt_, 2, p.start.toSecsSinceEpoch());
    sqlite3_bind_int64(programmeSt_, 3, p.stop.toSecsSinceEpoch());
    bind(programmeSt_, 4, p.title);
    bind(programmeSt_, 5, p.subTitle);
    bind(programmeSt_, 6, p.description);
    bind(programmeSt_, 7, p.category);
    step(programmeSt_);
    ++staged_.programmes;
  }

  StagedGuide finish() {
    exec("COMMIT");
    done_ = true;
    staged_.path = path_;
    return staged_;
  }

 private:
  [[noreturn]] void fail(const char *what) {
    throw DatabaseException(
        DatabaseException::Kind::Sqlite,
        QStringLiteral("guide staging %1 failed: %2")
            .arg(QLatin1String(what), QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "no memory")));
  }
  void exec(const char *sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("write");
  }
  sqlite3_stmt *prepare(const char *sql) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
      fail("prepare");
    return st;
  }
  static void bind(sqlite3_stmt *st, int i, const QString &v) {
    sqlite3_bind_text16(st, i, v.utf16(), static_cast<int>(v.size() * 2), SQLITE_TRANSIENT);
  }
  static void bind(sqlite3_stmt *st, int i, const std::optional<QString> &v) {
    if (v)
      bind(st, i, *v);
    else
      sqlite3_bind_null(st, i);
  }
  void step(sqlite3_stmt *st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) fail("insert");
  }

  QString path_;
  sqlite3 *db_ = nullptr;
  sqlite3_stmt *channelSt_ = nullptr;
  sqlite3_stmt *programmeSt_ = nullptr;
  StagedGuide staged_;
  bool done_ = false;
};

}  // namespace

StagedGuide stageXmltvFile(const QString &guidePath, const QDateTime &windowStart, const QDateTime &windowEnd,
                           const QString &stagePath) {
  StageWriter writer(stagePath);
  parseXmltvFile(guidePath, windowStart, windowEnd, writer);
  return writer.finish();
}

QFuture<StagedGuide> stageXmltvFileInIsolate(const QString &guidePath, const QDateTime &windowStart,
                                             const QDateTime &windowEnd, const QString &stagePath) {
  return QtConcurrent::run([=] { return stageXmltvFile(guidePath, windowStart, windowEnd, stagePath); });
}

StagedGuide stageXmltvData(const XmltvData &data, const QString &stagePath) {
  StageWriter writer(stagePath);
  for (XmltvChannel c : data.channels) writer.channel(std::move(c));
  for (XmltvProgramme p : data.programmes) writer.programme(std::move(p));
  return writer.finish();
}

}  // namespace solvane

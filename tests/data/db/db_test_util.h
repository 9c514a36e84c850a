#pragma once

#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>

#include <sqlite3.h>

#include <functional>
#include <string>

namespace solvane::test {

// Everything queued on the database before this call has run, and the
// watch results it produced have been delivered.
inline void barrier(AppDatabase &db) {
  // A watch re-run is queued behind the jobs already waiting, so the second
  // job runs after the re-runs of everything before the first.
  awaitBlocking(db.runJob<int>([](dbdetail::SqliteDb &) { return 0; }));
  awaitBlocking(db.runJob<int>([](dbdetail::SqliteDb &) { return 0; }));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

// Plain SQLite access to a file for setting up and inspecting.
class RawDb {
 public:
  explicit RawDb(const QString &path) {
    sqlite3_open(path.toUtf8().constData(), &db_);
    sqlite3_busy_timeout(db_, 10000);  // the server may be reading
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb &) = delete;
  RawDb &operator=(const RawDb &) = delete;

  void exec(const std::string &sql) {
    char *err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string m = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(m + " in " + sql);
    }
  }
  // All rows of a query, each row's columns joined with "|".
  std::vector<std::string> rows(const std::string &sql) {
    std::vector<std::string> out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string r;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i) r += "|";
        const auto *t = sqlite3_column_text(st, i);
        r += t ? reinterpret_cast<const char *>(t) : "NULL";
      }
      out.push_back(r);
    }
    sqlite3_finalize(st);
    return out;
  }
  std::string one(const std::string &sql) {
    auto r = rows(sql);
    return r.empty() ? std::string() : r.front();
  }
  [[nodiscard]] sqlite3 *handle() const { return db_; }

 private:
  sqlite3 *db_ = nullptr;
};

}  // namespace solvane::test

#pragma once

// The thin typed layer over one SQLite connection. Used only on the database
// thread. Statements are prepared once per SQL text and reused.

#include "data/db/companions.h"
#include "data/db/database_exception.h"
#include "data/db/row_support.h"
#include "data/db/schema.h"
#include "data/db/value.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringView>

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace solvane::dbdetail {

[[noreturn]] void throwSqlite(sqlite3 *db, int rc, const QString &context);

// A cached prepared statement, reset and unbound when handed out, and reset
// again when this handle goes (so no finished read keeps the file locked).
class Stmt {
 public:
  Stmt(sqlite3 *db, sqlite3_stmt *s) : db_(db), s_(s) {}
  ~Stmt() {
    if (s_) sqlite3_reset(s_);
  }
  Stmt(Stmt &&o) noexcept : db_(o.db_), s_(std::exchange(o.s_, nullptr)) {}
  Stmt(const Stmt &) = delete;
  Stmt &operator=(const Stmt &) = delete;
  Stmt &operator=(Stmt &&) = delete;

  void bindNull(int i) { check(sqlite3_bind_null(s_, i)); }
  void bind(int i, std::int64_t v) { check(sqlite3_bind_int64(s_, i, v)); }
  void bind(int i, bool v) { bind(i, std::int64_t{v ? 1 : 0}); }
  void bind(int i, const QString &v) {
    check(sqlite3_bind_text16(s_, i, v.utf16(), static_cast<int>(v.size() * 2), SQLITE_TRANSIENT));
  }
  // Without a copy: the text must stay alive until the statement has stepped.
  void bindStatic(int i, const QString &v) {
    check(sqlite3_bind_text16(s_, i, v.utf16(), static_cast<int>(v.size() * 2), SQLITE_STATIC));
  }
  // Without a copy, as bindStatic above; an empty view binds an empty text.
  void bindStatic(int i, QStringView v) {
    static constexpr char16_t kEmpty[] = u"";
    check(sqlite3_bind_text16(s_, i, v.isNull() ? kEmpty : v.utf16(), static_cast<int>(v.size() * 2),
                              SQLITE_STATIC));
  }
  // UTF-8 text without a copy, under the same rule.
  void bindUtf8(int i, std::string_view v) {
    check(sqlite3_bind_text(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
  }
  // Either encoding without a copy, under the same rule.
  void bindStatic(int i, QAnyStringView v) {
    v.visit([this, i](auto text) {
      using View = decltype(text);
      if constexpr (std::is_same_v<View, QStringView>) {
        bindStatic(i, text);
      } else if constexpr (std::is_same_v<View, QLatin1StringView>) {
        const QString copy = text.toString();
        check(sqlite3_bind_text16(s_, i, copy.utf16(), static_cast<int>(copy.size() * 2), SQLITE_TRANSIENT));
      } else {
        bindUtf8(i, std::string_view(text.data(), std::size_t(text.size())));
      }
    });
  }
  void bindStatic(int i, const std::optional<QStringView> &v) {
    if (v)
      bindStatic(i, *v);
    else
      bindNull(i);
  }
  // No-copy binding of a present value of a change set.
  void bindRef(int i, std::int64_t v) { bind(i, v); }
  void bindRef(int i, bool v) { bind(i, v); }
  void bindRef(int i, const QDateTime &v) { bind(i, v); }
  void bindRef(int i, const QString &v) { bindStatic(i, v); }
  void bindRef(int i, const OptText &v) {
    if (v)
      bindRef(i, *v);
    else
      bindNull(i);
  }
  template <class T>
  void bindRef(int i, const std::optional<T> &v) {
    if (v)
      bindRef(i, *v);
    else
      bindNull(i);
  }
  void bindStatic(int i, const Value<QString> &v) {
    if (v.present())
      bindStatic(i, v.value());
    else
      bindNull(i);
  }
  void bindStatic(int i, const Value<OptText> &v) {
    if (v.present() && v.value())
      bindStatic(i, *v.value());
    else
      bindNull(i);
  }
  void bind(int i, const QDateTime &v) { bind(i, std::int64_t{v.toSecsSinceEpoch()}); }
  void bind(int i, const SqlValue &v);
  void bind(int i, const OptText &v) {
    if (v)
      bind(i, *v);
    else
      bindNull(i);
  }
  template <class T>
  void bind(int i, const std::optional<T> &v) {
    if (v)
      bind(i, *v);
    else
      bindNull(i);
  }
  template <class T>
  void bindValue(int i, const Value<T> &v) {
    if (v.present())
      bind(i, v.value());
    else
      bindNull(i);
  }

  // True while a row is available.
  bool step();
  // Runs a statement that returns no rows; gives sqlite3_changes.
  std::int64_t exec();
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }

  [[nodiscard]] bool isNull(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  [[nodiscard]] std::int64_t int64(int c) const { return sqlite3_column_int64(s_, c); }
  [[nodiscard]] QString text(int c) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s_, c));
    return QString::fromUtf8(p, sqlite3_column_bytes(s_, c));
  }
  // The column's UTF-8 text as SQLite holds it, valid until the next step.
  [[nodiscard]] std::string_view utf8(int c) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s_, c));
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(s_, c))) : std::string_view();
  }
  [[nodiscard]] sqlite3_stmt *handle() const { return s_; }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throwSqlite(db_, rc, QStringLiteral("bind"));
  }
  sqlite3 *db_;
  sqlite3_stmt *s_;
};

// Reads one field from column c; a NULL in a field that is not nullable fails.
void readField(const Stmt &st, int c, const char *field, std::int64_t &out);
void readField(const Stmt &st, int c, const char *field, bool &out);
void readField(const Stmt &st, int c, const char *field, QString &out);
void readField(const Stmt &st, int c, const char *field, QDateTime &out);
inline void readField(const Stmt &st, int c, const char *, OptText &out) {
  if (st.isNull(c))
    out.reset();
  else
    out = st.text(c);
}
template <class T>
void readField(const Stmt &st, int c, const char *field, std::optional<T> &out) {
  if (st.isNull(c)) {
    out.reset();
  } else {
    T v{};
    readField(st, c, field, v);
    out = std::move(v);
  }
}

// Row mapping: the row type's fields from consecutive columns from `first`.
template <class R>
R readRow(const Stmt &st, int first = 0) {
  R r{};
  int c = first;
  R::fields(r, [&](const char *field, const char *, auto &member) { readField(st, c++, field, member); });
  return r;
}
// A channel row: its packed texts go into `texts` as SQLite holds them, its
// repeated texts are shared through `repeated`.
Channel readChannelRow(const Stmt &st, ChannelTextsWriter &texts, RepeatedTexts &repeated, int first = 0);
template <>
Channel readRow<Channel>(const Stmt &st, int first);

// "t"."c1", "t"."c2", ... in column order.
template <class R>
const std::string &selectList() {
  static const std::string list = [] {
    std::string s;
    R r{};
    R::fields(r, [&](const char *, const char *column, auto &) {
      if (!s.empty()) s += ", ";
      s += std::string("\"") + R::kTable + "\".\"" + column + "\"";
    });
    return s;
  }();
  return list;
}

enum class InsertMode { Plain, OrReplace, OnConflictUpdate };

class Checkpointer;

class SqliteDb {
 public:
  explicit SqliteDb(QString path);
  ~SqliteDb();
  SqliteDb(const SqliteDb &) = delete;
  SqliteDb &operator=(const SqliteDb &) = delete;

  // Opens the file and creates or upgrades the schema on first use; a
  // failure is kept and thrown again on every later use.
  void ensureOpen();
  [[nodiscard]] const QString &path() const { return path_; }
  [[nodiscard]] sqlite3 *handle() const { return db_; }

  // Finishes once the write-ahead log written so far has been copied back
  // into the database file, on a thread of its own.
  QFuture<void> copyLogBack();

  Stmt prepare(const std::string &sql);
  void execScript(const QString &sql);
  // Finalizes the cached statements whose text holds `containing` (those of
  // a table that is dropped).
  void forgetStatements(std::string_view containing);

  // Runs f in one transaction: commit on return, roll back on a throw.
  // Announcements made inside go out after the commit only.
  template <class F>
  decltype(auto) transaction(F &&f) {
    begin();
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        f();
        commit();
      } else {
        auto r = f();
        commit();
        return r;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

  void announce(std::uint32_t tables);
  // Receives each announcement after commit (set by the server).
  std::function<void(std::uint32_t)> onAnnounce;

  // Typed writes of change sets. Each validates first and announces the
  // table by the announcement rules.
  template <class C>
  std::int64_t insert(const C &c, InsertMode mode = InsertMode::Plain, const char *conflictColumn = nullptr);
  // A batch: every change set written by one statement per set of present
  // columns, reset and bound again for each row. Announces the table once.
  template <class C>
  void insertAll(const std::vector<C> &rows, InsertMode mode = InsertMode::Plain,
                 const char *conflictColumn = nullptr);
  template <class C>
  std::int64_t update(const C &c, const std::string &where,
                      const std::function<void(Stmt &, int firstParam)> &bindWhere);

  // `expected`: the number of rows the caller counted, so a large result is
  // allocated once instead of growing through twice its size.
  template <class R>
  std::vector<R> selectRows(const std::string &sqlAfterSelect,
                            const std::function<void(Stmt &)> &bindParams = {}, std::size_t expected = 0) {
    Stmt st = prepare("SELECT " + selectList<R>() + " " + sqlAfterSelect);
    if (bindParams) bindParams(st);
    std::vector<R> out;
    out.reserve(expected);
    if constexpr (std::is_same_v<R, Channel>) {
      ChannelTextsWriter texts;
      RepeatedTexts repeated;
      while (st.step()) out.push_back(readChannelRow(st, texts, repeated));
    } else {
      while (st.step()) out.push_back(readRow<R>(st));
    }
    return out;
  }

 private:
  QString failedSaying_;  // SQLite's words on a failed upgrade
  void open();
  void migrate();
  void begin();
  void commit();
  void rollback();
  void flushAnnouncements();

  QString path_;
  sqlite3 *db_ = nullptr;
  std::optional<DatabaseException> failure_;
  bool opened_ = false;
  int txDepth_ = 0;
  std::uint32_t pending_ = 0;
  std::unordered_map<std::string, sqlite3_stmt *> cache_;
  std::unique_ptr<Checkpointer> checkpointer_;

 public:
  // SQL of typed writes by (table, kind, present columns), built once.
  std::unordered_map<std::uint64_t, std::string> writeSql;
};

// Validation of a change set before a typed write.
template <class C>
void validate(const C &c, bool inserting) {
  QStringList problems;
  if (inserting) {
    C::fields(c, [&](const char *field, const char *column, const auto &v) {
      for (const char *req : C::kRequired)
        if (std::string_view(req) == column && !v.present())
          problems << QStringLiteral("%1: required but not present").arg(QLatin1String(field));
    });
  }
  if (!problems.isEmpty())
    throw DatabaseException(
        DatabaseException::Kind::InvalidData,
        QStringLiteral("Invalid data in %1: %2").arg(c.toString(), problems.join(QStringLiteral("; "))));
}

template <class C>
std::string insertSql(const ColumnValues &cols, InsertMode mode, const char *conflictColumn);

template <class C>
std::int64_t SqliteDb::insert(const C &c, InsertMode mode, const char *conflictColumn) {
  validate(c, true);
  const ColumnValues cols = c.toColumns();
  std::uint64_t mask = 0;
  {
    int bit = 0;
    C::fields(c, [&](const char *, const char *, const auto &v) {
      if (v.present()) mask |= std::uint64_t{1} << bit;
      ++bit;
    });
  }
  const std::uint64_t key = (std::uint64_t{schema::table(C::kTable).bit} << 40) |
                            (std::uint64_t{static_cast<unsigned>(mode)} << 32) | mask;
  std::string &cached = writeSql[key];
  if (cached.empty()) cached = insertSql<C>(cols, mode, conflictColumn);
  Stmt st = prepare(cached);
  int i = 1;
  for (const auto &col : cols) st.bind(i++, col.second);
  st.exec();
  announce(schema::table(C::kTable).bit);
  return sqlite3_last_insert_rowid(db_);
}

template <class C>
std::string insertSql(const ColumnValues &cols, InsertMode mode, const char *conflictColumn) {
  std::string sql = mode == InsertMode::OrReplace ? "INSERT OR REPLACE INTO \"" : "INSERT INTO \"";
  sql += C::kTable;
  sql += "\"";
  if (cols.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string names, params, sets;
    for (const auto &[name, v] : cols) {
      if (!names.empty()) {
        names += ", ";
        params += ", ";
        sets += ", ";
      }
      names += std::string("\"") + name + "\"";
      params += "?";
      sets += std::string("\"") + name + "\" = excluded.\"" + name + "\"";
    }
    sql += " (" + names + ") VALUES (" + params + ")";
    if (mode == InsertMode::OnConflictUpdate)
      sql += std::string(" ON CONFLICT(\"") + conflictColumn + "\") DO UPDATE SET " + sets;
  }
  return sql;
}

template <class C>
void SqliteDb::insertAll(const std::vector<C> &rows, InsertMode mode, const char *conflictColumn) {
  if (rows.empty()) return;
  const schema::TableBit bit = schema::table(C::kTable).bit;
  std::optional<Stmt> st;
  std::uint64_t lastMask = ~std::uint64_t{0};
  for (const C &c : rows) {
    validate(c, true);
    std::uint64_t mask = 0;
    int n = 0;
    C::fields(c, [&](const char *, const char *, const auto &v) {
      if (v.present()) mask |= std::uint64_t{1} << n;
      ++n;
    });
    if (mask != lastMask) {
      const std::uint64_t key =
          (std::uint64_t{bit} << 40) | (std::uint64_t{static_cast<unsigned>(mode)} << 32) | mask;
      std::string &sql = writeSql[key];
      if (sql.empty()) sql = insertSql<C>(c.toColumns(), mode, conflictColumn);
      st.reset();
      st.emplace(prepare(sql));
      lastMask = mask;
    } else {
      st->reset();
    }
    int i = 1;
    C::fields(c, [&](const char *, const char *, const auto &v) {
      if (v.present()) st->bindRef(i++, v.value());
    });
    st->exec();
  }
  announce(bit);
}

template <class C>
std::int64_t SqliteDb::update(const C &c, const std::string &where,
                              const std::function<void(Stmt &, int)> &bindWhere) {
  validate(c, false);
  const ColumnValues cols = c.toColumns();
  if (cols.empty()) return 0;
  std::string sql = std::string("UPDATE \"") + C::kTable + "\" SET ";
  bool first = true;
  for (const auto &col : cols) {
    if (!first) sql += ", ";
    first = false;
    sql += std::string("\"") + col.first + "\" = ?";
  }
  sql += " WHERE " + where;
  Stmt st = prepare(sql);
  int i = 1;
  for (const auto &col : cols) st.bind(i++, col.second);
  bindWhere(st, i);
  const std::int64_t changed = st.exec();
  if (changed > 0) announce(schema::table(C::kTable).bit);
  return changed;
}

}  // namespace solvane::dbdetail

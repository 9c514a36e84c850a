#pragma once

#include "core/error.h"

#include <QString>

namespace solvane {

// The one failure type of database operations. It travels through QFuture
// (a QException, so the future rethrows it as itself).
class DatabaseException : public Error {
 public:
  enum class Kind {
    Sqlite,        // a statement or the file failed (constraint, I/O, not a database, ...)
    NoSuchRow,     // a single-row read found nothing
    InvalidData,   // a change set failed the integrity check; nothing ran
    Connection,    // the database server could not be reached
    NewerVersion,  // a newer program's schema; the file was left unchanged
  };

  DatabaseException(Kind kind, QString message, int sqliteCode = 0)
      : Error(std::move(message)), kind_(kind), code_(sqliteCode) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  // SQLite's extended result code for Kind::Sqlite, else 0.
  [[nodiscard]] int sqliteCode() const { return code_; }
  // SQLITE_FULL: the disk (or the file's quota) had no room for a write.
  static constexpr int kSqliteFull = 13;
  [[nodiscard]] bool diskFull() const { return kind_ == Kind::Sqlite && (code_ & 0xff) == kSqliteFull; }

  void raise() const override { throw *this; }
  [[nodiscard]] DatabaseException *clone() const override { return new DatabaseException(*this); }

 private:
  Kind kind_;
  int code_;
};

}  // namespace solvane

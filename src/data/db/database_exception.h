#pragma once

#include "core/error.h"

#include <QString>

#include <exception>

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
    ReadOnly,      // the file or its folder takes no writes; nothing was written
  };

  // Why the file could not be opened, for the start page; None for a
  // failure after the opening.
  enum class OpenProblem {
    None,
    Damaged,       // cut short, garbage, not a database
    Folder,        // a folder in the file's place
    Unreadable,    // no permission to read it
    ReadOnly,      // the file or its folder takes no writes
    NewerVersion,  // a newer program's schema
    Other,
  };

  DatabaseException(Kind kind, QString message, int sqliteCode = 0, OpenProblem problem = OpenProblem::None)
      : Error(std::move(message)), kind_(kind), code_(sqliteCode), problem_(problem) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] OpenProblem openProblem() const { return problem_; }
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
  OpenProblem problem_;
};

// Whether `failure` is a database write that found the disk full.
[[nodiscard]] inline bool isDiskFull(const std::exception_ptr &failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const DatabaseException &e) {
    return e.diskFull();
  } catch (...) {
    return false;
  }
}

}  // namespace solvane

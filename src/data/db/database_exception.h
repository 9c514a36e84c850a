#pragma once

#include <QException>
#include <QString>

namespace solvane {

// The one failure type of database operations. It travels through QFuture
// (a QException, so the future rethrows it as itself).
class DatabaseException : public QException {
 public:
  enum class Kind {
    Sqlite,         // a statement or the file failed (constraint, I/O, not a database, ...)
    NoSuchRow,      // a single-row read found nothing
    InvalidData,    // a change set failed the integrity check; nothing ran
    Connection,     // the database server could not be reached
  };

  DatabaseException(Kind kind, QString message, int sqliteCode = 0)
      : kind_(kind), message_(std::move(message)), utf8_(message_.toUtf8()), code_(sqliteCode) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] const QString &message() const { return message_; }
  // SQLite's extended result code for Kind::Sqlite, else 0.
  [[nodiscard]] int sqliteCode() const { return code_; }
  [[nodiscard]] const char *what() const noexcept override { return utf8_.constData(); }

  void raise() const override { throw *this; }
  [[nodiscard]] DatabaseException *clone() const override { return new DatabaseException(*this); }

 private:
  Kind kind_;
  QString message_;
  QByteArray utf8_;
  int code_;
};

}  // namespace solvane

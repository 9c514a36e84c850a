#pragma once

// The backup file's text, apart from the database and the preference store.
//
// readBackup reads a file's bytes once, as strict UTF-8 JSON, event by event,
// and keeps only what a restore writes: sources and adult sources with an
// address the add dialog accepts (trimmed; a missing name becomes the
// address), the library's on/off states, favourites, guide matches and the
// carried settings of their own kind. Members it does not restore are passed
// over without being kept. A member named twice counts as its last
// occurrence, as in a parsed JSON object.
//
// It throws BackupFormatError: "not json" for a text that is not one JSON
// object (malformed UTF-8 included), "format" for a wrong format marker, and
// "type: <member>" for a member of the wrong kind.

#include "core/error.h"
#include "data/db/backup_rows.h"
#include "domain/roots/preference_store.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvane {

inline constexpr char kBackupFormat[] = "tovin-backup";
inline constexpr int kBackupVersion = 1;

class BackupFormatError : public Error {
 public:
  explicit BackupFormatError(QString message) : Error(std::move(message)) {}
  void raise() const override { throw *this; }
  [[nodiscard]] BackupFormatError *clone() const override { return new BackupFormatError(*this); }
};

struct BackupContent {
  BackupRows rows;
  // In the setting table's order; each value of its key's kind, integers held
  // to the setting's range, guide addresses only those the add dialog
  // accepts, the PIN digest only with its salt.
  std::vector<std::pair<QString, std::optional<PreferenceValue>>> settings;
  bool operator==(const BackupContent &) const = default;
};

// `droppedSources`, when given, counts the source addresses left out.
[[nodiscard]] BackupContent readBackup(std::string_view utf8, int *droppedSources = nullptr);

// The file's text: members in their fixed order, indent of two blanks;
// `createdAt` is written as local time with milliseconds.
[[nodiscard]] std::string writeBackup(const BackupContent &content, const QDateTime &createdAt);

}  // namespace solvane

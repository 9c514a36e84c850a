#pragma once

// The backup file: the user's sources added by address, the on/off state of
// the catalogue lists, the adult section's sources, favourites, guide
// matches and sixteen settings, as one pretty-printed JSON text (members in a
// fixed order, indent of two blanks).
//
// restoreBackup merges such a text into the database and the preference
// store without deleting anything. The whole document is checked before the
// first write: a text that is not a JSON object, a wrong format marker or a
// member of the wrong kind throws BackupFormatError and writes nothing. When
// the store holds a parental PIN, `pinGate` is asked after the check and
// before the first write; declining it writes nothing either, so a file
// cannot replace the PIN, the locks or the adult filter behind the lock.
//
// A setting is restored only with its own kind (a real number, null or a
// list holding a non-text is skipped), integers held to the setting's range
// (settingRange), the PIN digest only with its salt; all settings land in one
// write of the store. An address listed twice is added once; one that is not
// http, https, udp or rtp (isAllowedStreamUrl) is dropped and counted in the log.

#include "core/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace solvane {

class AppDatabase;
class PreferenceStore;

inline constexpr char kBackupFormat[] = "tovin-backup";
inline constexpr int kBackupVersion = 1;

// "not json", "format", or "type: <member>" for a member of the wrong kind.
class BackupFormatError : public Error {
 public:
  explicit BackupFormatError(QString message) : Error(std::move(message)) {}
  void raise() const override { throw *this; }
  [[nodiscard]] BackupFormatError *clone() const override { return new BackupFormatError(*this); }
};

struct RestoreResult {
  int sourcesAdded = 0;  // sources and adult sources inserted
  int favorites = 0;     // elements of the file's favourites, each written
  bool operator==(const RestoreResult &) const = default;
};

// Yields true when the restore may go on.
using PinGate = std::function<QCoro::Task<bool>()>;

// The backup text of the current database and store; `now` is the local time
// written as createdAt. Writes nothing.
QCoro::Task<QString> buildBackup(AppDatabase &db, const PreferenceStore &prefs,
                                 QDateTime now = QDateTime::currentDateTime());

// None when the PIN gate declined (nothing written).
QCoro::Task<std::optional<RestoreResult>> restoreBackup(QString text, AppDatabase &db, PreferenceStore &prefs,
                                                        PinGate pinGate = {});

// Strict UTF-8: malformed bytes throw BackupFormatError("not json").
[[nodiscard]] QString decodeBackupBytes(const QByteArray &bytes);

// "tovin-backup-yyyy-MM-dd.json" for the local date of `now`.
[[nodiscard]] QString backupFileName(const QDate &today);

}  // namespace solvane

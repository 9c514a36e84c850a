#pragma once

// The backup file: the user's sources added by address, the on/off state of
// the catalogue lists, the adult section's sources, favourites, guide
// matches and the settings the setting table marks carried (each stored with
// its own kind), as one pretty-printed JSON text (members in a fixed order,
// indent of two blanks).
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
// list holding a non-text is skipped; a key the table does not carry is
// ignored), integers held to the setting's range, the PIN digest only with
// its salt; all settings land in one write of the store. An address listed twice is added once; a source or
// guide address the add dialogs refuse is left out (sources: counted in the
// log). The database part is one transaction: a failure there writes none of
// it, and no settings.

#include "domain/backup/backup_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace solvane {

class AppDatabase;
class PreferenceStore;

struct RestoreResult {
  int sourcesAdded = 0;  // sources and adult sources inserted
  int favorites = 0;     // elements of the file's favourites, each written
  bool operator==(const RestoreResult &) const = default;
};

// Yields true when the restore may go on.
using PinGate = std::function<QCoro::Task<bool>()>;

// The points between a restore's writes; a stop there (tests) leaves what a
// kill there would.
enum class RestorePoint { settingsStaged, databaseCommitted };
using RestoreStop = std::function<bool(RestorePoint)>;  // true: stop here

// The backup text of the current database and store; `now` is the local time
// written as createdAt. Writes nothing.
QCoro::Task<QString> buildBackup(AppDatabase &db, const PreferenceStore &prefs,
                                 QDateTime now = QDateTime::currentDateTime());

// None when the PIN gate declined (nothing written) or `stop` stopped it.
// The file's bytes (readBackup); the settings go to a side file of the store
// first, the database part is written in one transaction that names it, and
// then the settings land in one write of the store. A kill between the two
// writes is mended by finishRestore at the next start.
QCoro::Task<std::optional<RestoreResult>> restoreBackup(QByteArray bytes, AppDatabase &db,
                                                        PreferenceStore &prefs, PinGate pinGate = {},
                                                        RestoreStop stop = {});
// The same for a text.
QCoro::Task<std::optional<RestoreResult>> restoreBackup(QString text, AppDatabase &db, PreferenceStore &prefs,
                                                        PinGate pinGate = {}, RestoreStop stop = {});

// At start, before the settings are read: the settings of a restore whose
// database part committed are written to the store, those of one whose
// transaction did not commit are dropped. Without side files it does not
// touch the database. Never fails (failures are logged and the side files
// kept for the next start).
QCoro::Task<void> finishRestore(AppDatabase &db, PreferenceStore &prefs);

// Strict UTF-8: malformed bytes throw BackupFormatError("not json").
[[nodiscard]] QString decodeBackupBytes(const QByteArray &bytes);

// "tovin-backup-yyyy-MM-dd.json" for the local date of `now`.
[[nodiscard]] QString backupFileName(const QDate &today);

}  // namespace solvane

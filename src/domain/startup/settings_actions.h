#pragma once

// The settings page's flows that pass the parental lock or touch several
// providers, apart from the screen so they run against fake dialogs.

#include "domain/backup/backup.h"

#include "domain/providers/provider.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace solvane {

class PinDialogs;

// Switching the adult filter on needs nothing; switching it off needs the
// PIN (askPin). Yields whether the filter is on afterwards.
QCoro::Task<bool> changeHideAdult(PinDialogs &dialogs, ProviderScope &scope, bool hide);

enum class RestoreOutcome { restored, declined, notBackup };

struct RestoreReport {
  RestoreOutcome outcome = RestoreOutcome::notBackup;
  RestoreResult counts;
};

// Restores a chosen file's bytes: strict UTF-8, then restoreBackup with the
// PIN asked when one is set. After a restore the settings and the parental
// lock are read again from the store and the start-up job runs again. A
// file that is not a backup changes nothing; other failures reach the caller.
QCoro::Task<RestoreReport> restoreFromBytes(QByteArray bytes, PinDialogs &dialogs, ProviderScope &scope);

}  // namespace solvane

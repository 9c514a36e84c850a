/*
 * Runs the two settings flows that may ask for the PIN, and reports what actually holds
 * afterwards. Both keep references to the dialogs and the scope across their waits, so the caller
 * must keep these alive until the task ends.
 */
#include "domain/startup/settings_actions.h"

#include "data/db/app_database.h"
#include "domain/guide/epg_controller.h"
#include "domain/parental/parental.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "domain/startup/startup.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

namespace solvane {

QCoro::Task<bool> changeHideAdult(PinDialogs &dialogs, ProviderScope &scope, bool hide) {
  if (!hide) {
    auto asking = askPin(dialogs, scope);
    const bool allowed = co_await asking;
    // Without permission nothing is written; the stored value is returned, not an assumed one.
    if (!allowed) co_return scope.read(hideAdultProvider);
  }
  auto storing = scope.notifier(hideAdultProvider).set(hide);
  co_await storing;
  co_return hide;
}

QCoro::Task<RestoreReport> restoreFromBytes(QByteArray bytes, PinDialogs &dialogs, ProviderScope &scope) {
  RestoreReport report;
  std::optional<RestoreResult> result;
  try {
    const std::shared_ptr<AppDatabase> db = scope.read(databaseProvider);
    const std::shared_ptr<PreferenceStore> prefs = scope.read(prefsProvider);
    PinGate gate = [&dialogs, &scope]() -> QCoro::Task<bool> {
      auto asking = askPin(dialogs, scope);
      co_return co_await asking;
    };
    auto restoring = restoreBackup(std::move(bytes), *db, *prefs, std::move(gate));
    result = co_await restoring;
  } catch (const BackupFormatError &) {
    // The report still has its default outcome, notBackup.
    co_return report;
  }
  // No result without an exception means the restore was declined, as opposed to a wrong format.
  if (!result) {
    report.outcome = RestoreOutcome::declined;
    co_return report;
  }
  report.outcome = RestoreOutcome::restored;
  report.counts = *result;

  // Every holder of a restored key reads it again now, not at the next start.
  refreshCarriedSettings(scope);
  // The read after this starts the job again; its end is not awaited here.
  scope.invalidate(startupProvider);
  (void)scope.read(startupProvider);
  co_return report;
}

}  // namespace solvane

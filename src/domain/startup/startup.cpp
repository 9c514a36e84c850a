#include "domain/startup/startup.h"

#include "core/app_log.h"
#include "core/background_scan.h"
#include "core/detach.h"
#include "data/db/app_database.h"
#include "data/sources/source_repository.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/guide_services.h"
#include "domain/health/scan_controller.h"
#include "domain/recordings/recording_service.h"
#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"
#include "domain/settings/settings.h"
#include "domain/sources/refreshing_sources.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <exception>
#include <memory>

namespace solvane {
namespace {

QCoro::Task<int> noRefresh() { co_return 0; }

// Each wait can outlast the scope (a closed window's): `ended()` is checked
// after it, before the scope is touched again.
QCoro::Task<void> bringSourcesUpToDate(Ref &ref) {
  const std::weak_ptr<const void> scopeAlive = ref.scope().lifetime();
  const auto ended = [&scopeAlive] { return scopeAlive.expired(); };
  const auto repository = ref.read(sourceRepositoryProvider);
  const QStringList stored = *ref.read(seededCatalogIdsProvider);
  auto syncing = repository->syncCatalog(QSet<QString>(stored.begin(), stored.end()));
  const QSet<QString> seen = co_await syncing;
  if (ended()) co_return;
  QStringList seeded(seen.begin(), seen.end());
  seeded.sort();
  auto storingSeeded = ref.notifier(seededCatalogIdsProvider).set(seeded);
  co_await storingSeeded;
  if (ended()) co_return;

  if (!ref.read(lifestyleListsOnProvider)) {
    auto enabling = repository->enableCatalogLists(
        QSet<QString>(kLifestyleCatalogIds.begin(), kLifestyleCatalogIds.end()));
    co_await enabling;
    if (ended()) co_return;
    auto storingDone = ref.notifier(lifestyleListsOnProvider).set(true);
    co_await storingDone;
    if (ended()) co_return;
  }

  RefreshingSources &refreshing = ref.notifier(refreshingSourcesProvider);
  const QDateTime now = QDateTime::currentDateTime();
  auto reading = ref.read(databaseProvider)->allSources();
  const std::vector<Source> sources = co_await reading;
  if (ended()) co_return;
  // The notifier lives as long as the scope; no source is started after it.
  auto refreshingDue = refreshSources(
      dueSourceIds(sources, now),
      [&refreshing, scopeAlive](std::int64_t id) {
        return scopeAlive.expired() ? noRefresh() : refreshing.refresh(id);
      },
      kStartupRefreshWorkers);
  co_await refreshingDue;
}

// Whether this scope's job has started the guide, reminder and recording
// services; kept for the scope's life, across reruns of the job.
struct ServicesStarted {
  bool done = false;
};
const Provider<std::shared_ptr<ServicesStarted>> servicesStartedProvider(
    "servicesStartedProvider", [](Ref &) { return std::make_shared<ServicesStarted>(); });

QCoro::Task<Unit> runStartup(Ref &ref) {
  const std::weak_ptr<const void> scopeAlive = ref.scope().lifetime();
  try {
    auto updating = bringSourcesUpToDate(ref);
    co_await updating;
    if (scopeAlive.expired()) co_return Unit{};

    // Started in this order, once per scope: a rerun (after a restore) must
    // not start a second guide refresh, reminder service or recording
    // engine beside the running ones. Their own failures reach the log.
    const std::shared_ptr<ServicesStarted> started = ref.read(servicesStartedProvider);
    if (!started->done) {
      started->done = true;
      detach(ref.notifier(epgControllerProvider).autoRefresh());
      detach(ref.read(reminderServiceProvider)->init());
      detach(ref.read(recordingServiceProvider)->init());
    } else {
      // A rerun after a restore: the restored sources' guide addresses.
      detach(ref.notifier(epgControllerProvider).loadNewAddresses());
    }

    auto scheduling = scheduleBackgroundScan(ref.read(autoScanProvider));
    co_await scheduling;
    if (scopeAlive.expired()) co_return Unit{};
    auto scanning = ref.notifier(scanControllerProvider).autoStart();
    co_await scanning;
    if (scopeAlive.expired()) co_return Unit{};
    auto replacing = ref.notifier(replacementControllerProvider).autoRun();
    co_await replacing;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    AppLog::write(QStringLiteral("startup failed: ") + describe(failure));
    std::rethrow_exception(failure);
  }
  co_return Unit{};
}

}  // namespace

const FutureProvider<Unit> startupProvider("startupProvider", [](Ref &ref) { return runStartup(ref); });

}  // namespace solvane

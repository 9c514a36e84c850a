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

QCoro::Task<void> bringSourcesUpToDate(Ref &ref) {
  const auto repository = ref.read(sourceRepositoryProvider);
  const QStringList stored = *ref.read(seededCatalogIdsProvider);
  auto syncing = repository->syncCatalog(QSet<QString>(stored.begin(), stored.end()));
  const QSet<QString> seen = co_await syncing;
  QStringList seeded(seen.begin(), seen.end());
  seeded.sort();
  auto storingSeeded = ref.notifier(seededCatalogIdsProvider).set(seeded);
  co_await storingSeeded;

  if (!ref.read(lifestyleListsOnProvider)) {
    auto enabling = repository->enableCatalogLists(
        QSet<QString>(kLifestyleCatalogIds.begin(), kLifestyleCatalogIds.end()));
    co_await enabling;
    auto storingDone = ref.notifier(lifestyleListsOnProvider).set(true);
    co_await storingDone;
  }

  RefreshingSources &refreshing = ref.notifier(refreshingSourcesProvider);
  const QDateTime now = QDateTime::currentDateTime();
  auto reading = ref.read(databaseProvider)->allSources();
  const std::vector<Source> sources = co_await reading;
  // The notifier lives as long as the scope, beyond this job.
  auto refreshingDue = refreshSources(
      dueSourceIds(sources, now), [&refreshing](std::int64_t id) { return refreshing.refresh(id); },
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
  try {
    auto updating = bringSourcesUpToDate(ref);
    co_await updating;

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
    auto scanning = ref.notifier(scanControllerProvider).autoStart();
    co_await scanning;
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

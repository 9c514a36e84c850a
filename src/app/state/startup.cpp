/*
 * Runs the start-up work as one coroutine behind startupProvider. The sources are brought up to
 * date first; then the guide refresh, reminders and recordings are started without waiting for
 * them, and the scan schedule, automatic scan and automatic replacement follow one after another.
 * An exception that leaves an awaited step skips the steps after it and becomes the job's failure.
 */
#include "app/state/startup.h"

#include "app/state/channel_providers.h"
#include "app/state/preference_store.h"
#include "app/state/refreshing_sources.h"
#include "app/state/roots.h"
#include "core/app_log.h"
#include "core/background_scan.h"
#include "core/detach.h"
#include "data/db/app_database.h"
#include "data/sources/source_repository.h"
#include "features/guide/state/guide_services.h"
#include "features/health/state/scan_controller.h"
#include "features/settings/state/preference_keys.h"
#include "features/settings/state/settings.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <exception>
#include <memory>

namespace solvane {
namespace {

// Held by shared_ptr in each worker's coroutine, so it lives until the last worker ends.
struct DueQueue {
  std::vector<std::int64_t> ids;
  std::size_t next = 0;  // shared by the workers
};

// Takes ids until none is left; one source's failure is already stored as
// its error code, so it is passed over.
QCoro::Task<void> refreshWorker(std::shared_ptr<DueQueue> queue, RefreshingSources *refreshing) {
  // With ids 7, 9 and 12 and two workers, whichever finishes its first id sooner goes on to 12.
  while (queue->next < queue->ids.size()) {
    const std::int64_t id = queue->ids[queue->next++];  // no wait between taking and advancing
    try {
      auto refreshed = refreshing->refresh(id);
      co_await refreshed;
    } catch (...) {
    }
  }
}

QCoro::Task<void> bringSourcesUpToDate(Ref &ref) {
  const auto repository = ref.read(sourceRepositoryProvider);
  const auto prefs = ref.read(prefsProvider);

  const QString seededKey = QString::fromLatin1(prefkeys::kSeededCatalogIds);
  // With nothing stored yet, the catalog sync starts from an empty set.
  const QStringList stored = prefs->getStringList(seededKey).value_or(QStringList{});
  auto syncing = repository->syncCatalog(QSet<QString>(stored.begin(), stored.end()));
  const QSet<QString> seen = co_await syncing;
  QStringList seeded(seen.begin(), seen.end());
  // A QSet has no fixed order; sorting makes equal sets store as equal lists.
  seeded.sort();
  auto storingSeeded = prefs->setStringList(seededKey, seeded);
  co_await storingSeeded;

  const QString lifestyleKey = QString::fromLatin1(prefkeys::kLifestyleListsOn);
  // A missing value counts like false. The flag is stored only after enabling has finished, so a
  // failure in between repeats the step at the next start, while a stored true skips it for good.
  if (prefs->getBool(lifestyleKey) != true) {
    auto enabling = repository->enableCatalogLists(
        QSet<QString>(kLifestyleCatalogIds.begin(), kLifestyleCatalogIds.end()));
    co_await enabling;
    auto storingDone = prefs->setBool(lifestyleKey, true);
    co_await storingDone;
  }

  RefreshingSources &refreshing = ref.notifier(refreshingSourcesProvider);
  // Taken once, so that all sources are judged against the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  auto reading = ref.read(databaseProvider)->allSources();
  const std::vector<Source> sources = co_await reading;
  auto queue = std::make_shared<DueQueue>();
  queue->ids = dueSourceIds(sources, now);

  std::vector<QCoro::Task<void>> workers;
  workers.reserve(kStartupRefreshWorkers);
  // A QCoro task runs as soon as it is called, up to its first suspension, so the refreshes
  // overlap; the loop below only waits for the workers to end.
  for (int i = 0; i < kStartupRefreshWorkers; ++i) workers.push_back(refreshWorker(queue, &refreshing));
  for (auto &worker : workers) co_await worker;
}

QCoro::Task<Unit> runStartup(Ref &ref) {
  try {
    auto updating = bringSourcesUpToDate(ref);
    co_await updating;

    // Started in this order; their own failures reach the log.
    detach(ref.notifier(epgControllerProvider).autoRefresh());
    detach(ref.read(reminderServiceProvider)->init());
    detach(ref.read(recordingServiceProvider)->init());

    auto scheduling = scheduleBackgroundScan(ref.read(autoScanProvider));
    co_await scheduling;
    auto scanning = ref.notifier(scanControllerProvider).autoStart();
    co_await scanning;
    auto replacing = ref.notifier(replacementControllerProvider).autoRun();
    co_await replacing;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    AppLog::write(QStringLiteral("startup failed: ") + describe(failure));
    // Passed on after logging, so that the provider also ends in failure.
    std::rethrow_exception(failure);
  }
  co_return Unit{};
}

}  // namespace

// Keeps the order of the given sources, which is the order the workers take them in.
std::vector<std::int64_t> dueSourceIds(const std::vector<Source> &sources, const QDateTime &now) {
  std::vector<std::int64_t> ids;
  for (const Source &source : sources) {
    if (SourceRepository::isDue(source, now)) ids.push_back(source.id);
  }
  return ids;
}

const FutureProvider<Unit> startupProvider("startupProvider", [](Ref &ref) { return runStartup(ref); });

}  // namespace solvane

// Feeds the sources tab from the program's provider graph: the source rows,
// the set of sources being refreshed and the link counts; refreshes go
// through RefreshingSources, and then the source's new links are checked.

#include "features/sources/sources_controller.h"

#include "core/detach.h"
#include "data/db/app_database.h"
#include "domain/graph/channel_providers.h"
#include "domain/health/scan_controller.h"
#include "domain/roots/roots.h"
#include "domain/settings/language.h"
#include "domain/sources/refreshing_sources.h"

#include <qcoro/qcorotask.h>

namespace solvane {
namespace {

// Without a check its new links stay hidden by the quality filter until the
// next scan. Not awaited: the refresh is done when its rows are stored.
QCoro::Task<int> refreshAndCheck(ProviderScope *scope, std::int64_t sourceId) {
  const std::weak_ptr<const void> scopeAlive = scope->lifetime();
  auto refreshing = scope->notifier(refreshingSourcesProvider).refresh(sourceId);
  const int count = co_await refreshing;
  if (scopeAlive.expired()) co_return count;
  detach(scope->notifier(scanControllerProvider).checkNewLinks(sourceId));
  co_return count;
}

}  // namespace

SourcesController::SourcesController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent), l_(&AppLocalizations::forLanguage(kFallbackLanguage)) {
  // `loaded` turns false while the tab is failed.
  connect(this, &ProviderController::failureChanged, this, &SourcesController::inputsChanged);
  watch(localizationsProvider);
  watch(sourcesProvider);
  watch(refreshingSourcesProvider);
  watch(sourceHealthProvider);
  recomputeNow();
}

SourcesController::~SourcesController() = default;

void SourcesController::update() {
  if (const auto l = readSafely(localizationsProvider)) setLocalizations(*l);
  if (!ready()) {
    const auto db = readSafely(databaseProvider);
    const auto repository = readSafely(sourceRepositoryProvider);
    if (db && repository) {
      ProviderScope *s = scope();
      setServices(SourceServices{*db, *repository, [s](std::int64_t id) { return refreshAndCheck(s, id); }});
    }
  }
  const auto rows = readData(sourcesProvider);
  const auto refreshing = readSafely(refreshingSourcesProvider);
  const auto health = readSafely(sourceHealthProvider);
  if (!rows || !refreshing || !health) {
    setInputs(std::nullopt);
    return;
  }
  SourcesTabInputs in;
  in.sources = *rows;
  in.refreshing = **refreshing;
  for (const auto &[id, h] : **health)
    in.linkCounts.insert(id, SourceLinkCounts{h.checked, h.total, h.working});
  setInputs(std::move(in));
}

}  // namespace solvane

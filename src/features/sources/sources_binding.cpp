// Feeds the sources tab from the program's provider graph: the source rows,
// the set of sources being refreshed and the link counts; refreshes go
// through RefreshingSources.

#include "features/sources/sources_controller.h"

#include "app/state/channel_providers.h"
#include "app/state/language.h"
#include "app/state/refreshing_sources.h"
#include "app/state/roots.h"
#include "data/db/app_database.h"

#include <qcoro/qcorotask.h>

namespace solvane {

SourcesController::SourcesController(QObject *parent)
    : ProviderController(parent), l_(&AppLocalizations::forLanguage(kFallbackLanguage)) {
  bind();
}

SourcesController::SourcesController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent), l_(&AppLocalizations::forLanguage(kFallbackLanguage)) {
  bind();
}

SourcesController::~SourcesController() = default;

void SourcesController::bind() {
  // `loaded` turns false while the tab is failed.
  connect(this, &ProviderController::failureChanged, this, &SourcesController::inputsChanged);
  watch(localizationsProvider);
  watch(sourcesProvider);
  watch(refreshingSourcesProvider);
  watch(sourceHealthProvider);
  recomputeNow();
}

void SourcesController::update() {
  if (const auto l = readSafely(localizationsProvider)) setLocalizations(*l);
  if (!ready()) {
    const auto db = readSafely(databaseProvider);
    const auto repository = readSafely(sourceRepositoryProvider);
    if (db && repository) {
      ProviderScope *s = scope();
      setServices(SourceServices{*db, *repository, [s](std::int64_t id) {
                                   return s->notifier(refreshingSourcesProvider).refresh(id);
                                 }});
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

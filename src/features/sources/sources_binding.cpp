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

struct SourcesController::Binding {
  ProviderScope *scope = nullptr;
  Subscription language, sources, refreshing, health;
};

SourcesController::SourcesController(QObject *parent)
    : QObject(parent), l_(&AppLocalizations::forLanguage(kFallbackLanguage)) {
  if (ProviderScope *scope = ProviderScope::root()) bind(*scope);
}

SourcesController::~SourcesController() = default;

namespace {

std::optional<SourcesTabInputs> readInputs(ProviderScope &scope) {
  const AsyncValue<std::vector<Source>> rows = scope.read(sourcesProvider);
  if (!rows.hasValue()) return std::nullopt;
  SourcesTabInputs in;
  in.sources = *rows;
  in.refreshing = *scope.read(refreshingSourcesProvider);
  for (const auto &[id, h] : *scope.read(sourceHealthProvider)) {
    in.linkCounts.insert(id, SourceLinkCounts{h.checked, h.total, h.working});
  }
  return in;
}

}  // namespace

void SourcesController::bind(ProviderScope &scope) {
  binding_ = std::make_unique<Binding>();
  binding_->scope = &scope;
  setLocalizations(scope.read(localizationsProvider));
  binding_->language = scope.listen(localizationsProvider,
                                    [this](const auto &, const AppLocalizations *next) { setLocalizations(next); });
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<SourceRepository> repository;
  try {
    db = scope.read(databaseProvider);
    repository = scope.read(sourceRepositoryProvider);
  } catch (const std::exception &) {
    return;  // a scope without a database (some tools): the tab stays loading
  }
  auto update = [this](const auto &, const auto &) {
    if (binding_ && binding_->scope) setInputs(readInputs(*binding_->scope));
  };
  binding_->sources = scope.listen(sourcesProvider, update);
  binding_->refreshing = scope.listen(refreshingSourcesProvider, update);
  binding_->health = scope.listen(sourceHealthProvider, update);
  ProviderScope *s = &scope;
  setServices(SourceServices{db, repository, [s](std::int64_t id) {
                               return s->notifier(refreshingSourcesProvider).refresh(id);
                             }});
  setInputs(readInputs(scope));
}

}  // namespace solvane

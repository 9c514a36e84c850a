// Feeds the sources tab from the program's provider scope.

#include "features/sources/sources_controller.h"

#include "app/state/language.h"
#include "app/state/roots.h"
#include "data/db/app_database.h"

#include <qcoro/qcorotask.h>

namespace solvane {

struct SourcesController::Binding {
  std::unique_ptr<Watch<std::vector<Source>>> watch;
  std::shared_ptr<const std::vector<Source>> rows;
  QSet<std::int64_t> refreshing;
  Subscription language;
};

SourcesController::SourcesController(QObject *parent)
    : QObject(parent), l_(&AppLocalizations::forLanguage(kFallbackLanguage)) {
  if (ProviderScope *scope = ProviderScope::root()) bind(*scope);
}

SourcesController::~SourcesController() = default;

void SourcesController::bind(ProviderScope &scope) {
  binding_ = std::make_unique<Binding>();
  setLocalizations(scope.read(localizationsProvider));
  binding_->language = scope.listen(localizationsProvider,
                                    [this](const auto &, const AppLocalizations *next) { setLocalizations(next); });
  std::shared_ptr<AppDatabase> db;
  try {
    db = scope.read(databaseProvider);
  } catch (const std::exception &) {
    return;  // a scope without a database (some tools): the tab stays loading
  }
  auto publish = [this] {
    SourcesTabInputs in;
    in.sources = *binding_->rows;
    in.refreshing = binding_->refreshing;
    setInputs(std::move(in));
  };
  binding_->watch = db->watchSources();
  binding_->watch->onData([this, publish](std::shared_ptr<const std::vector<Source>> rows) {
    binding_->rows = std::move(rows);
    publish();
  });
  auto repository = std::make_shared<SourceRepository>(*db);
  QPointer<SourcesController> self(this);
  SourceRefresher refresh = [self, repository, publish](std::int64_t id) -> QCoro::Task<int> {
    auto mark = [&](bool on) {
      if (!self || !self->binding_->rows) return;
      if (on) {
        self->binding_->refreshing.insert(id);
      } else {
        self->binding_->refreshing.remove(id);
      }
      publish();
    };
    mark(true);
    try {
      const int count = co_await repository->refresh(id);
      mark(false);
      co_return count;
    } catch (...) {
      mark(false);
      throw;
    }
  };
  setServices(SourceServices{db, repository, std::move(refresh)});
}

}  // namespace solvane

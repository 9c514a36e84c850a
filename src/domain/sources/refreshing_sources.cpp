/*
 * Adds the id to a copy of the set, awaits the repository's refresh and takes the id out again
 * whether that succeeded or threw. A success also starts the loading of new guide addresses
 * without waiting for it.
 */
#include "domain/sources/refreshing_sources.h"

#include "core/detach.h"
#include "data/sources/source_repository.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/epg_controller.h"

#include <exception>

namespace solvane {

QCoro::Task<int> RefreshingSources::refresh(std::int64_t sourceId) {
  const auto repository = ref().read(sourceRepositoryProvider);
  const std::weak_ptr<const void> scopeAlive = ref().scope().lifetime();
  {
    QSet<std::int64_t> next = *state();
    next.insert(sourceId);
    setState(std::move(next));
  }
  // Kept aside so that the id is removed on both paths before the failure goes on.
  std::exception_ptr failure;
  int count = 0;
  try {
    auto refreshing = repository->refresh(sourceId);
    count = co_await refreshing;
  } catch (...) {
    failure = std::current_exception();
  }
  // The scope can end during the wait; state() and ref() are not touched after that.
  if (scopeAlive.expired()) {
    if (failure) std::rethrow_exception(failure);
    co_return count;
  }
  // Read afresh, since other refreshes may have changed the set meanwhile.
  QSet<std::int64_t> next = *state();
  next.remove(sourceId);
  setState(std::move(next));
  if (failure) std::rethrow_exception(failure);
  // The playlist's own guide addresses load in this run, not at the next
  // start.
  detach(ref().notifier(epgControllerProvider).loadNewAddresses());
  co_return count;
}

const NotifierProvider<RefreshingSources> refreshingSourcesProvider("refreshingSourcesProvider");

}  // namespace solvane

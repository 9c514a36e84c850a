#pragma once

// Every source refresh of the user interface goes through RefreshingSources,
// which publishes the set of source ids being refreshed.

#include "domain/providers/provider.h"

#include <QSet>

#include <qcoro/qcorotask.h>

#include <cstdint>

namespace solvane {

class RefreshingSources : public Notifier<QSet<std::int64_t>> {
 public:
  // Refreshes one source through the source repository and yields its new
  // channel count; a failure passes through unchanged. The id is in the set
  // while the refresh runs. Overlapping refreshes keep each other's ids; of
  // two refreshes of one id, the first to end removes it.
  QCoro::Task<int> refresh(std::int64_t sourceId);

 protected:
  QSet<std::int64_t> build() override { return {}; }
};

extern const NotifierProvider<RefreshingSources> refreshingSourcesProvider;

}  // namespace solvane

/*
 * Runs jobs in order on a pool held to one thread. Once the global pool is destroyed,
 * discardPool() gives null and jobs run on the caller's thread.
 */
#include "core/discard.h"

#include <QThreadPool>

namespace solvane {
namespace {

struct DiscardPool : QThreadPool {
  DiscardPool() {
    setMaxThreadCount(1);
    setObjectName(QStringLiteral("discard"));
  }
};

Q_GLOBAL_STATIC(DiscardPool, discardPool)

}  // namespace

void detail::runDiscard(std::function<void()> job) {
  if (DiscardPool *pool = discardPool()) {
    pool->start(std::move(job));
  } else {
    job();
  }
}

void waitForDiscards() {
  if (DiscardPool *pool = discardPool()) pool->waitForDone();
}

}  // namespace solvane

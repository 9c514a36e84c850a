#include "core/discard.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

void detail::releaseFreedMemory() {
#if defined(__GLIBC__)
  // The allocator keeps freed pages for reuse; after a large list they would
  // stay the program's until the next one of that size.
  malloc_trim(0);
#endif
}

void waitForDiscards() {
  if (DiscardPool *pool = discardPool()) pool->waitForDone();
}

}  // namespace solvane

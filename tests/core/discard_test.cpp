/*
 * Shows on which thread a container's elements die: tracers write their destroying thread into an
 * atomic, which the test compares with its own thread for a small and a large container.
 */
#include "core/discard.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace solvane {
namespace {

// Notes the thread it was destroyed on.
struct Tracer {
  explicit Tracer(std::atomic<QThread *> *where) : where(where) {}
  // Empties the source, so only the last holder reports and moved-from shells stay silent.
  Tracer(Tracer &&o) noexcept : where(std::exchange(o.where, nullptr)) {}
  Tracer &operator=(Tracer &&) = delete;
  ~Tracer() {
    if (where) *where = QThread::currentThread();
  }
  std::atomic<QThread *> *where;
};

std::vector<Tracer> tracers(std::size_t n, std::atomic<QThread *> *where) {
  std::vector<Tracer> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(where);
  return out;
}

TEST(Discard, SmallContainersGoAtOnceLargeOnesOnTheDiscardThread) {
  std::atomic<QThread *> small{nullptr};
  auto few = tracers(3, &small);
  discardInBackground(std::move(few));
  EXPECT_TRUE(few.empty());
  EXPECT_EQ(small.load(), QThread::currentThread());

  std::atomic<QThread *> large{nullptr};
  auto many = tracers(kDiscardInBackgroundFrom, &large);
  discardInBackground(std::move(many));
  EXPECT_TRUE(many.empty());
  // Without this wait the background thread might not have destroyed anything yet when large is
  // read.
  waitForDiscards();
  ASSERT_NE(large.load(), nullptr);
  EXPECT_NE(large.load(), QThread::currentThread());
}

}  // namespace
}  // namespace solvane

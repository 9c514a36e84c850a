// Pins the compiler fault behind the awaiting rule in core/detach.h: GCC 12
// destroys a brace-built temporary (an aggregate, a braced argument, a
// lambda) that is part of a co_await expression twice. The named forms the
// rule asks for destroy everything once. When the fault stops reproducing,
// this test fails, and the rule and its workarounds can go.

#include "support/wait.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>

namespace solvane {
namespace {

// Counts destructions of objects that are no longer alive. Touches nothing
// but the set, so a second destruction is harmless here. Trackers are also
// made and destroyed on the worker pool, hence the lock.
std::mutex gLock;
std::set<const void *> gAlive;
int gExtraDestructions = 0;

void born(const void *p) {
  const std::lock_guard lock(gLock);
  gAlive.insert(p);
}

struct Tracker {
  Tracker() { born(this); }
  Tracker(const Tracker &) { born(this); }
  Tracker(Tracker &&) noexcept { born(this); }
  Tracker &operator=(const Tracker &) = default;
  ~Tracker() {
    const std::lock_guard lock(gLock);
    if (gAlive.erase(this) == 0) ++gExtraDestructions;
  }
};

struct Holder {
  Tracker tracker;
  int value = 1;
};

QCoro::Task<int> takeHolder(Holder h) { co_return h.value; }
QCoro::Task<int> takeFunction(std::function<int()> f) { co_return f(); }

using Form = std::function<QCoro::Task<void>()>;

TEST(CoroutineTemporaries, BraceBuiltTemporaryInsideCoAwaitIsDestroyedTwice) {
  struct Case {
    const char *what;
    Form form;
    bool temporary;  // breaks the rule
  } cases[] = {
      {"lambda handed to QtConcurrent::run",
       [] {
         return
             [](int) -> QCoro::Task<void> { co_await QtConcurrent::run([t = Tracker{}] { return 1; }); }(0);
       },
       true},
      {"aggregate argument",
       [] { return [](int) -> QCoro::Task<void> { co_await takeHolder(Holder{}); }(0); }, true},
      {"braced argument",
       [] { return [](int) -> QCoro::Task<void> {
              co_await takeHolder({Tracker{}, 2});
            }(0); }, true},
      {"lambda converted to std::function",
       [] {
         return [](int) -> QCoro::Task<void> { co_await takeFunction([t = Tracker{}] { return 1; }); }(0);
       },
       true},
      {"named future",
       [] {
         return [](int) -> QCoro::Task<void> {
           auto running = QtConcurrent::run([t = Tracker{}] { return 1; });
           co_await running;
         }(0);
       },
       false},
      {"named task",
       [] {
         return [](int) -> QCoro::Task<void> {
           auto task = takeHolder(Holder{});
           co_await std::move(task);
         }(0);
       },
       false},
      {"named lambda",
       [] {
         return [](int) -> QCoro::Task<void> {
           auto work = [t = Tracker{}] { return 1; };
           co_await takeFunction(work);
         }(0);
       },
       false},
  };
  for (const Case &c : cases) {
    {
      const std::lock_guard lock(gLock);
      gAlive.clear();
      gExtraDestructions = 0;
    }
    test::await(c.form());
    // A pool thread destroys its copy of the work after the result is out.
    QThreadPool::globalInstance()->waitForDone();
    const std::lock_guard lock(gLock);
    EXPECT_TRUE(gAlive.empty()) << c.what;
    if (!c.temporary) {
      EXPECT_EQ(gExtraDestructions, 0) << c.what;
    } else {
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
      EXPECT_GT(gExtraDestructions, 0) << c.what << ": the fault no longer reproduces";
#endif
    }
  }
}

}  // namespace
}  // namespace solvane

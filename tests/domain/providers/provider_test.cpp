/*
 * Tests the provider kernel: lazy creation, caching, dependency tracking, listeners, overrides,
 * and asynchronous stream and future values. Small providers over two counters, a and b, form
 * sums, diamonds and chains, and global counters tell how often their builds ran. A change marks
 * dependents at once, while the recomputation of observed ones waits for turn() or flush(); a read
 * in between brings the value up to date by itself. Each test makes its own scope, so values do
 * not carry over between tests, but the globals do and have to be reset.
 */
#include "domain/providers/provider.h"
#include "domain/roots/roots.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>

namespace solvane {
namespace {

// Providers of these tests. Their builds count how often they run.
int gSumBuilds = 0;
int gLazyBuilds = 0;
int gReadOnlyBuilds = 0;
int gDiamondBuilds = 0;
int gChainMidBuilds = 0;
int gChainEndBuilds = 0;

// Makes setState reachable for the tests. It starts at 0, so the first builds below can be worked
// out from a = 0 and b = 0.
class Counter : public Notifier<int> {
 public:
  void set(int v) { setState(v); }

 protected:
  int build() override { return 0; }
};

const NotifierProvider<Counter> aProvider("a");
const NotifierProvider<Counter> bProvider("b");

const Provider<int> sumProvider("sum", [](Ref &ref) {
  ++gSumBuilds;
  return ref.watch(aProvider) + ref.watch(bProvider);
});
const Provider<QString> lazyProvider("lazy", [](Ref &) {
  ++gLazyBuilds;
  return QStringLiteral("built");
});
// Uses read where the others use watch: the value of a is taken once and no dependency is
// recorded.
const Provider<int> readOnlyProvider("readOnly", [](Ref &ref) {
  ++gReadOnlyBuilds;
  return ref.read(aProvider) * 10;
});
const Provider<int> doubledProvider("doubled", [](Ref &ref) { return ref.watch(aProvider) * 2; });
const Provider<int> tripledProvider("tripled", [](Ref &ref) { return ref.watch(aProvider) * 3; });
const Provider<int> diamondProvider("diamond", [](Ref &ref) {
  ++gDiamondBuilds;
  return ref.watch(doubledProvider) + ref.watch(tripledProvider);
});
// The watch throws when the preferences are not injected, so the return is not reached in the test
// that reads this provider.
const Provider<QString> usesPrefsProvider("usesPrefs", [](Ref &ref) {
  ref.watch(prefsProvider);
  return QStringLiteral("unreachable");
});
// Watches b only while a is zero, like a flag that short-cuts another.
const Provider<int> conditionalProvider("conditional", [](Ref &ref) {
  if (ref.watch(aProvider) != 0) return -1;
  return ref.watch(bProvider);
});

// A chain a -> chainMid -> chainEnd; chainMid is the parity of a, so some
// changes of a leave it equal.
const Provider<int> chainMidProvider("chainMid", [](Ref &ref) {
  ++gChainMidBuilds;
  return ref.watch(aProvider) % 2;
});
const Provider<int> chainEndProvider("chainEnd", [](Ref &ref) {
  ++gChainEndBuilds;
  return ref.watch(chainMidProvider) + 100;
});

// Fails while `failing` is set; watches a so that it can be made to rebuild.
bool gFailing = false;
const Provider<int> fragileProvider("fragile", [](Ref &ref) {
  const int a = ref.watch(aProvider);
  if (gFailing) throw std::runtime_error("fragile failed");
  return a;
});
const Provider<int> aboveFragileProvider("aboveFragile",
                                         [](Ref &ref) { return ref.watch(fragileProvider) + 1; });

// Ends a turn: the pending recomputation is queued on the event loop, and processing the events
// lets it run.
void turn() { QCoreApplication::processEvents(); }

class ProviderKernel : public ::testing::Test {
 protected:
  // Tests compare absolute build counts, so each has to start from zero whatever ran before it in
  // the same process.
  void SetUp() override {
    gSumBuilds = gLazyBuilds = gReadOnlyBuilds = gDiamondBuilds = 0;
    gChainMidBuilds = gChainEndBuilds = 0;
  }
};

TEST_F(ProviderKernel, CreatedLazilyAndKept) {
  ProviderScope scope;
  EXPECT_FALSE(scope.exists(lazyProvider));
  EXPECT_EQ(gLazyBuilds, 0);
  EXPECT_EQ(*scope.read(lazyProvider), QStringLiteral("built"));
  // A text is handed out as a pointer to the held value, while an int comes plain. The comparison
  // below is therefore between pointers, and a rebuilt but equal text would not pass.
  const auto first = scope.read(lazyProvider);
  EXPECT_EQ(scope.read(lazyProvider), first) << "the same immutable value is shared";
  EXPECT_EQ(gLazyBuilds, 1);
  EXPECT_TRUE(scope.exists(lazyProvider));
}

// Three changes in one turn cost one rebuild. The first build comes from listen(), the second sees
// a = 3 and b = 2 and gives 5. The listener gets that 5 and none of the states in between. A
// further turn without changes builds nothing.
TEST_F(ProviderKernel, DerivedRecomputedOncePerTurn) {
  ProviderScope scope;
  std::vector<int> seen;
  Subscription s = scope.listen(sumProvider, [&](const auto &, int next) { seen.push_back(next); });
  EXPECT_EQ(gSumBuilds, 1);
  scope.notifier(aProvider).set(1);
  scope.notifier(bProvider).set(2);
  scope.notifier(aProvider).set(3);
  EXPECT_EQ(gSumBuilds, 1) << "nothing is recomputed before the turn ends";
  turn();
  EXPECT_EQ(gSumBuilds, 2);
  EXPECT_EQ(scope.read(sumProvider), 5);
  EXPECT_EQ(seen, std::vector<int>{5});
  turn();
  EXPECT_EQ(gSumBuilds, 2);
}

// Both branches depend on a. With a = 2 they give 4 and 6, and the sum of 10 is built after both
// are ready. Building it once per branch would raise the count to 3 and expose a mixed value.
TEST_F(ProviderKernel, DiamondRecomputedOnce) {
  ProviderScope scope;
  Subscription s = scope.listen(diamondProvider, [](const auto &, int) {});
  scope.notifier(aProvider).set(2);
  turn();
  EXPECT_EQ(gDiamondBuilds, 2);
  EXPECT_EQ(scope.read(diamondProvider), 10);
}

// A read has to look through the whole chain, not just at the direct input, since chainEnd does
// not watch a itself. It runs with and without a listener because an observed chain is also
// recomputed by the turn, while an unobserved one relies on reads alone.
TEST_F(ProviderKernel, ReadOfAChainsEndIsFresh) {
  for (const bool observed : {false, true}) {
    SCOPED_TRACE(observed ? "observed" : "unobserved");
    ProviderScope scope;
    Subscription s;
    if (observed) s = scope.listen(chainEndProvider, [](const auto &, int) {});
    EXPECT_EQ(scope.read(chainEndProvider), 100);
    scope.notifier(aProvider).set(1);
    EXPECT_EQ(scope.read(chainEndProvider), 101) << "no stale value before the turn ends";
    // Two reasons to rebuild meet before one read: the middle is invalidated and its input
    // changes. The read must still settle on 2 % 2 + 100 = 100, and the turn after it must not
    // disturb that.
    scope.invalidate(chainMidProvider);
    scope.notifier(aProvider).set(2);
    EXPECT_EQ(scope.read(chainEndProvider), 100);
    turn();
    EXPECT_EQ(scope.read(chainEndProvider), 100);
  }
}

TEST_F(ProviderKernel, ChainsEndRecomputedOncePerTurnAndOnlyOnNewInput) {
  ProviderScope scope;
  std::vector<int> seen;
  Subscription s = scope.listen(chainEndProvider, [&](const auto &, int next) { seen.push_back(next); });
  // Both 1 and 3 are odd, so the middle goes from 0 to 1 in one rebuild and the end follows once,
  // from 100 to 101.
  scope.notifier(aProvider).set(1);
  scope.notifier(aProvider).set(3);
  turn();
  EXPECT_EQ(gChainMidBuilds, 2);
  EXPECT_EQ(gChainEndBuilds, 2);
  EXPECT_EQ(seen, std::vector<int>{101});

  // The middle recomputes to the same parity: the end is left as it is, also
  // when it is read before the turn ends.
  scope.notifier(aProvider).set(5);
  // This read already recomputes the middle, which stays at 1. The turn then finds nothing left to
  // do, so the middle's count is 3 and not 4.
  EXPECT_EQ(scope.read(chainEndProvider), 101);
  turn();
  EXPECT_EQ(gChainMidBuilds, 3);
  EXPECT_EQ(gChainEndBuilds, 2);
  EXPECT_EQ(seen, std::vector<int>{101});
}

// Setting a to the 0 it already holds is no change: its listener stays silent and the sum is not
// even marked for a rebuild.
TEST_F(ProviderKernel, EqualValueDoesNotPropagate) {
  ProviderScope scope;
  int calls = 0;
  Subscription s = scope.listen(aProvider, [&](const auto &, int) { ++calls; });
  Subscription t = scope.listen(sumProvider, [](const auto &, int) {});
  scope.notifier(aProvider).set(0);
  turn();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(gSumBuilds, 1);
}

TEST_F(ProviderKernel, ListenerReadsFreshDerivedValues) {
  ProviderScope scope;
  // Puts a cached 0 in place, so that the listener below would see a stale value if a's listeners
  // ran before its dependents were marked.
  EXPECT_EQ(scope.read(sumProvider), 0);
  int seenSum = -1;
  Subscription s = scope.listen(aProvider, [&](const auto &, int) { seenSum = scope.read(sumProvider); });
  scope.notifier(aProvider).set(9);
  // No turn is needed: the listener of a runs inside set(), and the read within it recomputes the
  // sum to 9 + 0.
  EXPECT_EQ(seenSum, 9);
}

// After a becomes 4 a new build would give 40, but nothing asks for one: the value stays 0 and the
// build count stays 1.
TEST_F(ProviderKernel, ReadIsNoDependency) {
  ProviderScope scope;
  EXPECT_EQ(scope.read(readOnlyProvider), 0);
  scope.notifier(aProvider).set(4);
  turn();
  EXPECT_EQ(scope.read(readOnlyProvider), 0);
  EXPECT_EQ(gReadOnlyBuilds, 1);
}

// Without a listener the change just leaves the sum out of date. The work is put off until
// somebody reads it, and is saved if nobody does.
TEST_F(ProviderKernel, UnobservedDerivedRecomputesAtNextRead) {
  ProviderScope scope;
  EXPECT_EQ(scope.read(sumProvider), 0);
  scope.notifier(aProvider).set(7);
  turn();
  EXPECT_EQ(gSumBuilds, 1) << "nobody observes it, so the turn leaves it";
  EXPECT_EQ(scope.read(sumProvider), 7);
  EXPECT_EQ(gSumBuilds, 2);
}

// While a is 0 the value follows b, so b = 5 gives 5. Once a becomes 1 the short cut applies and
// the result is -1 whatever b holds.
TEST_F(ProviderKernel, ConditionalDependencies) {
  ProviderScope scope;
  Subscription s = scope.listen(conditionalProvider, [](const auto &, int) {});
  scope.notifier(bProvider).set(5);
  turn();
  EXPECT_EQ(scope.read(conditionalProvider), 5);
  scope.notifier(aProvider).set(1);
  turn();
  EXPECT_EQ(scope.read(conditionalProvider), -1);
  int changes = 0;
  Subscription c = scope.listen(conditionalProvider, [&](const auto &, int) { ++changes; });
  scope.notifier(bProvider).set(6);
  turn();
  EXPECT_EQ(changes, 0) << "b is no longer watched";
}

TEST_F(ProviderKernel, InvalidateRebuilds) {
  ProviderScope scope;
  (void)scope.read(lazyProvider);
  // Invalidating drops the value but builds nothing: the count stays at 1 until the next read asks
  // for it.
  scope.invalidate(lazyProvider);
  EXPECT_EQ(gLazyBuilds, 1);
  (void)scope.read(lazyProvider);
  EXPECT_EQ(gLazyBuilds, 2);

  // An observed provider is rebuilt at the end of the turn and listeners see it.
  std::vector<QString> seen;
  // Unlike the equal int above, the rebuilt text reads the same as before and is still reported,
  // as it is a new object.
  Subscription s = scope.listen(lazyProvider, [&](const auto &, const auto &v) { seen.push_back(*v); });
  scope.invalidate(lazyProvider);
  turn();
  EXPECT_EQ(gLazyBuilds, 3);
  EXPECT_EQ(seen.size(), 1U) << "a rebuilt value is a new value";
}

// The immediate call has no previous value, so it reports nullopt and 0. The change to 1 then
// reports 0 and 1. The change to 2 comes after cancel() and leaves no entry.
TEST_F(ProviderKernel, ListenerPreviousNextAndCancel) {
  ProviderScope scope;
  std::vector<std::pair<std::optional<int>, int>> seen;
  Subscription s = scope.listen(
      aProvider, [&](const std::optional<int> &prev, int next) { seen.emplace_back(prev, next); },
      /*fireImmediately=*/true);
  scope.notifier(aProvider).set(1);
  s.cancel();
  scope.notifier(aProvider).set(2);
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0].first, std::nullopt);
  EXPECT_EQ(seen[0].second, 0);
  EXPECT_EQ(seen[1].first, 0);
  EXPECT_EQ(seen[1].second, 1);
}

// Both cancel() and the destructor of the subscription run after its scope is gone, so neither may
// rely on the scope still being there.
TEST_F(ProviderKernel, SubscriptionMayOutliveScope) {
  Subscription s;
  {
    ProviderScope scope;
    s = scope.listen(aProvider, [](const auto &, int) {});
  }
  s.cancel();
}

// Some roots have no default and throw until a scope overrides them. The third case reaches such a
// root through another provider and expects the same exception type and message, not a wrapped
// one. The TV flag, by contrast, has a default of false.
TEST_F(ProviderKernel, UninjectedRootsFailWithTheirMessages) {
  ProviderScope scope;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { (void)scope.read(databaseProvider); }, "databaseProvider must be overridden"},
      {[&] { (void)scope.read(prefsProvider); }, "prefsProvider must be overridden"},
      {[&] { (void)scope.read(usesPrefsProvider); }, "prefsProvider must be overridden"},
  };
  for (const auto &[read, message] : cases) {
    try {
      read();
      ADD_FAILURE() << "no failure for " << message;
    } catch (const UnimplementedError &e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  EXPECT_FALSE(scope.read(deviceIsTvProvider));
}

// A failing build reaches the error callbacks of its own listeners and of
// those downstream; reads rethrow it; the next good build clears it.
TEST_F(ProviderKernel, FailureReachesListenersAndReads) {
  gFailing = false;
  ProviderScope scope;
  std::vector<std::string> errors;
  std::vector<int> values;
  // An exception_ptr cannot be inspected directly. Rethrowing it inside a try block is the way to
  // get at its message.
  const auto record = [&](const std::exception_ptr &e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception &x) {
      errors.emplace_back(x.what());
    }
  };
  Subscription own = scope.listen(
      fragileProvider, [&](const auto &, int v) { values.push_back(v); }, record);
  Subscription below = scope.listen(
      aboveFragileProvider, [&](const auto &, int v) { values.push_back(v); }, record);

  // With a = 1 the fragile build throws and the provider above it fails with the same error. Each
  // of the two listeners hears it once, hence two equal messages. flush() does the pending work at
  // once, without the event loop.
  gFailing = true;
  scope.notifier(aProvider).set(1);
  scope.flush();
  EXPECT_EQ(errors, (std::vector<std::string>{"fragile failed", "fragile failed"}));
  EXPECT_THROW((void)scope.read(fragileProvider), std::runtime_error);
  EXPECT_THROW((void)scope.read(aboveFragileProvider), std::runtime_error);

  // A listener that joins later hears of the held failure when it asks to.
  int late = 0;
  Subscription lateOne = scope.listen(
      fragileProvider, [](const auto &, int) {}, [&](const std::exception_ptr &) { ++late; },
      /*fireImmediately=*/true);
  EXPECT_EQ(late, 1);

  // Clearing the flag alone rebuilds nothing; the change of a to 2 does. The values become 2 and 2
  // + 1 = 3. The first values, 0 and 1, are not in the list because those listeners did not ask
  // for an immediate call.
  gFailing = false;
  scope.notifier(aProvider).set(2);
  scope.flush();
  EXPECT_EQ(values, (std::vector<int>{2, 3}));
  EXPECT_EQ(scope.read(aboveFragileProvider), 3);
  EXPECT_EQ(errors.size(), 2U);
}

// Shows three ways to override: a fixed value, another notifier and another build function. The
// sum itself is not overridden, yet it watches the replaced b and gives 0 + 40. The real build of
// the lazy text does not run at all.
TEST_F(ProviderKernel, OverridesReplaceBodies) {
  class FakeCounter : public Counter {
   protected:
    int build() override { return 40; }
  };
  ProviderScope scope({
      deviceIsTvProvider.overrideWithValue(true),
      bProvider.overrideWith([] { return std::make_unique<FakeCounter>(); }),
      lazyProvider.overrideWith([](Ref &) { return QStringLiteral("fake"); }),
  });
  EXPECT_TRUE(scope.read(deviceIsTvProvider));
  EXPECT_EQ(scope.read(sumProvider), 40);
  EXPECT_EQ(*scope.read(lazyProvider), QStringLiteral("fake"));
  EXPECT_EQ(gLazyBuilds, 0);
  ProviderScope plain;
  EXPECT_FALSE(plain.read(deviceIsTvProvider)) << "an override belongs to its scope";
}

// A stand-in for a database watch: delivers through onData/onError.
struct FakeWatch {
  using Rows = std::vector<int>;
  // The callbacks that bindWatch registers end up here, so a test can deliver rows or an error by
  // calling them directly.
  std::function<void(std::shared_ptr<const Rows>)> data;
  std::function<void(const std::runtime_error &)> error;
  // The count lives outside the object, as it is read after the object is gone. It has to be set
  // before destruction, because the destructor writes through it.
  int *destroyed = nullptr;
  void onData(std::function<void(std::shared_ptr<const Rows>)> f) { data = std::move(f); }
  void onError(std::function<void(const std::runtime_error &)> f) { error = std::move(f); }
  ~FakeWatch() { ++*destroyed; }
};

// A borrowed pointer to the newest watch. It is valid until the provider rebuilds or its scope
// ends, as the watch itself is owned through bindWatch.
FakeWatch *gWatch = nullptr;
int gWatchesDestroyed = 0;

const StreamProvider<std::vector<int>> rowsProvider("rows", [](Ref &ref, StreamSink<std::vector<int>> sink) {
  auto w = std::make_unique<FakeWatch>();
  w->destroyed = &gWatchesDestroyed;
  // Taken before the move below, after which w is empty.
  gWatch = w.get();
  bindWatch(ref, sink, std::move(w));
});
// Loading and failure both count as 0 rows, so a change of this number shows a move to or from
// real data.
const Provider<std::size_t> rowCountProvider("rowCount", [](Ref &ref) -> std::size_t {
  const auto rows = ref.watch(rowsProvider);
  return rows.hasValue() ? rows->size() : 0;
});

TEST_F(ProviderKernel, StreamLoadingDataError) {
  gWatchesDestroyed = 0;
  {
    ProviderScope scope;
    // Listening to the count also keeps the rows observed, so the turns below recompute both.
    Subscription s = scope.listen(rowCountProvider, [](const auto &, std::size_t) {});
    EXPECT_TRUE(scope.read(rowsProvider).isLoading());
    ASSERT_NE(gWatch, nullptr);

    const auto rows = std::make_shared<const std::vector<int>>(std::vector<int>{1, 2, 3});
    gWatch->data(rows);
    AsyncValue<std::vector<int>> v = scope.read(rowsProvider);
    ASSERT_TRUE(v.hasValue());
    EXPECT_EQ(v.value(), rows) << "the delivered rows are shared, not copied";
    turn();
    EXPECT_EQ(scope.read(rowCountProvider), 3U);

    // An error replaces the rows held before: afterwards there is no value, and the count falls
    // from 3 to 0.
    gWatch->error(std::runtime_error("disk I/O error"));
    v = scope.read(rowsProvider);
    ASSERT_TRUE(v.hasError());
    EXPECT_EQ(v.errorMessage(), QStringLiteral("disk I/O error"));
    turn();
    EXPECT_EQ(scope.read(rowCountProvider), 0U);

    // A rebuild drops the old watch and starts loading again.
    scope.invalidate(rowsProvider);
    turn();
    EXPECT_EQ(gWatchesDestroyed, 1);
    EXPECT_TRUE(scope.read(rowsProvider).isLoading());
  }
  EXPECT_EQ(gWatchesDestroyed, 2) << "the scope's end releases the watch";
}

// The promise that the next run of the job waits for. It belongs to the test, which must set this
// before a read or refresh starts the job.
QPromise<int> *gJob = nullptr;
int gJobRuns = 0;
const FutureProvider<int> jobProvider("job", [](Ref &) -> QCoro::Task<int> {
  ++gJobRuns;
  // The future is fetched before the job suspends, so pointing gJob at another promise later does
  // not affect a run already waiting.
  QFuture<int> f = gJob->future();
  co_return co_await f;
});

TEST_F(ProviderKernel, FutureJobRunsAgainAfterInvalidate) {
  gJobRuns = 0;
  ProviderScope scope;
  QPromise<int> first;
  gJob = &first;
  first.start();
  EXPECT_TRUE(scope.read(jobProvider).isLoading());
  // Asked for while the job is still loading, this future finishes once the provider has a result
  // or an error. The wait afterwards lets the event loop resume the job.
  QFuture<AsyncValue<int>> settled = whenSettled(scope, jobProvider);
  first.addResult(7);
  first.finish();
  ASSERT_TRUE(test::waitUntil([&] { return settled.isFinished(); }));
  ASSERT_TRUE(settled.result().hasValue());
  EXPECT_EQ(*settled.result(), 7);
  EXPECT_EQ(*scope.read(jobProvider), 7);
  EXPECT_EQ(gJobRuns, 1);

  QPromise<int> second;
  gJob = &second;
  second.start();
  // refresh() starts the job again right away, without a turn, and gives back the new loading
  // state although the run before had ended with 7.
  EXPECT_TRUE(scope.refresh(jobProvider).isLoading());
  EXPECT_EQ(gJobRuns, 2);
  settled = whenSettled(scope, jobProvider);
  // An exception from the job is kept as the error of the async value. The outer future still
  // finishes normally, so taking its result does not throw.
  second.setException(std::make_exception_ptr(QUnhandledException()));
  second.finish();
  ASSERT_TRUE(test::waitUntil([&] { return settled.isFinished(); }));
  EXPECT_TRUE(settled.result().hasError());
  EXPECT_TRUE(scope.read(jobProvider).hasError());
}

}  // namespace
}  // namespace solvane

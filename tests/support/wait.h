#pragma once

// The one set of waits for tests. Each keeps the event loop running, so
// queued deliveries, timers and watches make progress, and each gives up
// after a time-out instead of hanging the test binary.
//
//   ASSERT_TRUE(test::waitUntil([&] { return model.rowCount() == 3; }));
//   ASSERT_TRUE(test::waitFor("three rows", [&] { return model.rowCount() == 3; }));
//   const Source row = test::await(db->sourceById(id));      // a QFuture
//   const bool granted = test::await(askPin(dialogs, scope)); // a QCoro::Task
//   test::awaitBlocking(db->runJob(...));  // the event loop stays still
//
// await rethrows the failure of what it awaits. A future that does not
// finish in time fails the test and gives a default value; a task that does
// not finish in time fails the test and throws, since it has no value to give.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace solvane::test {

inline constexpr std::chrono::milliseconds kWaitTimeout = std::chrono::seconds(30);

// Processes events until `condition` holds or `timeout` passes; returns the
// last answer of `condition`.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QDeadlineTimer deadline(timeout);
  while (!condition()) {
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// As waitUntil; when the time runs out the failure names what it waited for.
inline ::testing::AssertionResult waitFor(const char *what, const std::function<bool()> &condition,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  if (waitUntil(condition, timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "gave up after " << timeout.count() << " ms waiting for " << what;
}

// The future's result, processing events while it runs; rethrows its failure.
template <typename T>
T await(QFuture<T> future, std::chrono::milliseconds timeout = kWaitTimeout) {
  if (!waitUntil([&] { return future.isFinished(); }, timeout)) {
    ADD_FAILURE() << "future did not finish in time";
    if constexpr (!std::is_void_v<T>)
      return T{};
    else
      return;
  }
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();  // rethrows a stored failure
  } else {
    return future.result();
  }
}

// The same without running the event loop: deliveries queued meanwhile stay
// queued (database tests that check what happens to them afterwards).
template <typename T>
T awaitBlocking(QFuture<T> future, std::chrono::milliseconds timeout = kWaitTimeout) {
  QDeadlineTimer deadline(timeout);
  while (!future.isFinished()) {
    if (deadline.hasExpired()) {
      ADD_FAILURE() << "future did not finish in time";
      if constexpr (!std::is_void_v<T>)
        return T{};
      else
        return;
    }
    QThread::msleep(1);
  }
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();  // rethrows a stored failure
  } else {
    return future.result();
  }
}

namespace detail {

struct Nothing {};

template <class Stored>
struct TaskOutcome {
  std::optional<Stored> result;
  std::exception_ptr error;
  bool done = false;
  QEventLoop *loop = nullptr;  // null once the waiter has given up
};

// Owns the task and the outcome, so a task that finishes after the waiter
// gave up writes into memory that still exists. QCoro::waitFor never returns
// when the awaited task fails; this hands the failure back instead.
template <class T, class Stored>
QCoro::Task<void> finish(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<Stored>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      out->result = co_await std::move(task);
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
  if (out->loop) out->loop->quit();
}

}  // namespace detail

// The task's result, running the event loop until it is done; rethrows its
// failure.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = kWaitTimeout) {
  using Stored = std::conditional_t<std::is_void_v<T>, detail::Nothing, T>;
  auto out = std::make_shared<detail::TaskOutcome<Stored>>();
  QEventLoop loop;
  detail::finish<T, Stored>(std::move(task), out);
  if (!out->done) {
    out->loop = &loop;
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    out->loop = nullptr;
  }
  if (!out->done) {
    ADD_FAILURE() << "task did not finish in time";
    throw std::runtime_error("task did not finish in time");
  }
  if (out->error) std::rethrow_exception(out->error);
  if constexpr (!std::is_void_v<T>) return std::move(*out->result);
}

}  // namespace solvane::test

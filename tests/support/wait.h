#pragma once

// Waiting in tests without sleeping blindly: the event loop keeps running, so
// queued deliveries, timers and watches make progress.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace solvane::test {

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

// The future's result, processing events while it runs; rethrows its failure.
// Fails the test (and returns a default value) when it does not finish in time.
template <typename T>
T await(QFuture<T> future, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  if (!waitUntil([&] { return future.isFinished(); }, timeout)) {
    ADD_FAILURE() << "future did not finish in time";
    if constexpr (!std::is_void_v<T>) return T{};
    else return;
  }
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

namespace detail {

struct Nothing {};

// QCoro::waitFor never returns when the awaited task fails; this one hands the
// failure back instead.
template <class T, class Stored>
QCoro::Task<void> finish(QCoro::Task<T> &task, std::optional<Stored> &result, std::exception_ptr &error, bool &done,
                         QEventLoop &loop) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
    } else {
      result = co_await task;
    }
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

}  // namespace detail

// The task's result, running the event loop until it is done; rethrows its
// failure.
template <typename T>
T await(QCoro::Task<T> task) {
  using Stored = std::conditional_t<std::is_void_v<T>, detail::Nothing, T>;
  QEventLoop loop;
  std::optional<Stored> result;
  std::exception_ptr error;
  bool done = false;
  detail::finish(task, result, error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace solvane::test

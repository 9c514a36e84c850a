#pragma once

// Waiting in tests without sleeping blindly: the event loop keeps running, so
// queued deliveries, timers and watches make progress.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

}  // namespace solvane::test

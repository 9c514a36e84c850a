#pragma once

#include <QEventLoop>
#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace solvane::test {

namespace detail {

struct Nothing {};

// QCoro::waitFor never returns when the awaited task fails; this one
// rethrows the failure instead.
template <class T, class Stored, class Awaitable>
QCoro::Task<void> settle(Awaitable &awaitable, std::optional<Stored> &result, std::exception_ptr &error,
                         bool &done, QEventLoop &loop) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await awaitable;
    } else {
      result = co_await awaitable;
    }
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

template <class T, class Awaitable>
T run(Awaitable &awaitable) {
  using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;
  QEventLoop loop;
  std::optional<Stored> result;
  std::exception_ptr error;
  bool done = false;
  settle<T>(awaitable, result, error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace detail

// Runs the event loop until the task or future is done; gives its result or
// rethrows its failure.
template <class T>
T await(QCoro::Task<T> task) {
  return detail::run<T>(task);
}

template <class T>
T await(QFuture<T> future) {
  return detail::run<T>(future);
}

}  // namespace solvane::test

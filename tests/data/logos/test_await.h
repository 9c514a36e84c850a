#pragma once

#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace solvane::test {

// Runs the event loop until the task or future is done; gives its result or
// rethrows its failure.
template <class T>
T await(QCoro::Task<T> task) {
  return QCoro::waitFor(task);
}

template <class T>
T await(QFuture<T> future) {
  return QCoro::waitFor([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future)));
}

}  // namespace solvane::test

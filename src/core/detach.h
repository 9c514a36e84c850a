#pragma once

// Runs work that nobody awaits. An exception that escapes it is written to
// the log as an "ASYNC " entry and goes no further: no exception may reach
// the event loop. Safe from any thread.
//
//   detach(refreshAll());               // a QCoro::Task
//   detach(client->get(url));           // a QFuture whose result is not needed
//
// The awaiting rule, for every coroutine of the program: nothing built with
// braces may be part of a co_await expression. GCC 12 destroys such a
// temporary (an aggregate, a braced argument, a lambda, also one converted to
// std::function) twice; tests/core/coroutine_temporaries_test.cpp reproduces
// it. Build it first, under a name, then await:
//
//   co_await QtConcurrent::run([x] { ... });      // no: the lambda dies twice
//   auto work = QtConcurrent::run([x] { ... });   // yes
//   co_await work;
//
// A call with plain arguments (`co_await db->sourceById(id)`) is fine.

#include <QFuture>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

#include "core/app_log.h"

namespace solvane {

// Writes the log entry of the exception currently being handled.
void logCurrentException();

template <typename T>
void detach(QCoro::Task<T> task) {
  [](QCoro::Task<T> inner) -> QCoro::Task<void> {
    try {
      co_await std::move(inner);
    } catch (...) {
      logCurrentException();
    }
  }(std::move(task));
}

template <typename T>
void detach(QFuture<T> future) {
  // Runs where the future completes; the log is thread-safe.
  future.then([](QFuture<T> done) {
    try {
      done.waitForFinished();
    } catch (...) {
      logCurrentException();
    }
  });
}

}  // namespace solvane

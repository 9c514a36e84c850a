#pragma once

// The coroutine plumbing of one link check. A check resumes on whichever
// thread completes its request, which need not run a Qt event loop (the
// checker worker's curl thread does not), so it cannot use QCoro's awaiters.
//
// CheckFlow<T> is lazy: it starts when awaited, and the awaiting coroutine is
// suspended before it starts, so a request that completes at once on another
// thread can never race with the awaiter's bookkeeping.

#include "core/http/http_client.h"

#include <QFuture>

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace solvane::checkflow {

template <class T>
class [[nodiscard]] CheckFlow {
 public:
  struct promise_type {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> continuation;

    CheckFlow get_return_object() {
      return CheckFlow(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto next = h.promise().continuation;
        return next ? next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
    void unhandled_exception() { error = std::current_exception(); }
  };

  explicit CheckFlow(std::coroutine_handle<promise_type> h) : handle_(h) {}
  CheckFlow(CheckFlow &&other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  CheckFlow(const CheckFlow &) = delete;
  CheckFlow &operator=(const CheckFlow &) = delete;
  CheckFlow &operator=(CheckFlow &&) = delete;
  ~CheckFlow() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    handle_.promise().continuation = awaiting;
    return handle_;
  }
  T await_resume() {
    auto &p = handle_.promise();
    if (p.error) std::rethrow_exception(p.error);
    return std::move(*p.value);
  }

 private:
  std::coroutine_handle<promise_type> handle_;
};

// Awaits a response future, resuming on the thread that completes it.
class ResponseAwaiter {
 public:
  explicit ResponseAwaiter(QFuture<HttpResponse> future) : future_(std::move(future)) {}

  bool await_ready() const { return future_.isFinished(); }
  void await_suspend(std::coroutine_handle<> h) {
    // The coroutine may run on (and even end) before then() returns: nothing
    // below touches the frame.
    QFuture<HttpResponse> f = future_;
    f.then([h](const QFuture<HttpResponse> &) { h.resume(); }).onCanceled([h] { h.resume(); });
  }
  HttpResponse await_resume() {
    if (future_.isCanceled() && future_.resultCount() == 0) {
      future_.waitForFinished();  // rethrows a stored failure
      throw HttpException(HttpErrorKind::cancelled, QStringLiteral("request abandoned"));
    }
    return future_.result();
  }

 private:
  QFuture<HttpResponse> future_;
};

// A coroutine that runs on its own from the start and owns its frame.
struct Detached {
  struct promise_type {
    Detached get_return_object() { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
};

}  // namespace solvane::checkflow

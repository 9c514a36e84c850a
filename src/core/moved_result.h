#pragma once

// co_await movedResult(future): waits like co_await on the future itself,
// then moves the result out instead of copying it (a playlist of 200,000
// entries is some 75 MB). A stored exception is thrown as with co_await.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <coroutine>
#include <utility>

namespace solvane {

template <class T>
class MovedResult {
 public:
  explicit MovedResult(QFuture<T> future) : future_(std::move(future)) {}

  bool await_ready() const noexcept { return future_.isFinished() || future_.isCanceled(); }
  void await_suspend(std::coroutine_handle<> awaiting) {
    auto *watcher = new QFutureWatcher<T>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, awaiting] {
      watcher->deleteLater();
      awaiting.resume();
    });
    watcher->setFuture(future_);
  }
  T await_resume() {
    future_.waitForFinished();  // finished already; throws a stored exception
    return future_.takeResult();
  }

 private:
  QFuture<T> future_;
};

template <class T>
MovedResult<T> movedResult(QFuture<T> future) {
  return MovedResult<T>(std::move(future));
}

}  // namespace solvane

/*
 * Awaits movedResult inside a small coroutine, for futures that finish later, have already
 * finished or have failed, and checks that the value or the exception comes out.
 */
#include "core/moved_result.h"

#include "support/wait.h"

#include <QPromise>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace solvane {
namespace {

// A result that cannot be copied proves it is moved out.
QCoro::Task<int> valueOf(QFuture<std::unique_ptr<int>> future) {
  std::unique_ptr<int> value = co_await movedResult(std::move(future));
  // -1 marks a null pointer, which keeps it apart from the expected 7 and 8.
  co_return value ? *value : -1;
}

TEST(MovedResult, GivesTheResultOfAFutureFinishedLaterOrAlready) {
  // The timer's callback shares ownership, because a QPromise destroyed before it finishes cancels
  // its future.
  auto promise = std::make_shared<QPromise<std::unique_ptr<int>>>();
  promise->start();
  QTimer::singleShot(20, [promise] {
    promise->addResult(std::make_unique<int>(7));
    promise->finish();
  });
  EXPECT_EQ(test::await(valueOf(promise->future())), 7);

  QPromise<std::unique_ptr<int>> done;
  done.start();
  done.addResult(std::make_unique<int>(8));
  done.finish();
  EXPECT_EQ(test::await(valueOf(done.future())), 8);
}

TEST(MovedResult, ThrowsTheFuturesFailure) {
  QPromise<std::unique_ptr<int>> failed;
  failed.start();
  failed.setException(std::make_exception_ptr(QUnhandledException()));
  failed.finish();
  EXPECT_THROW(test::await(valueOf(failed.future())), QUnhandledException);
}

}  // namespace
}  // namespace solvane

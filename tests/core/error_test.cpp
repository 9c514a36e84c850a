/*
 * Checks the text that describe() gives for a stored exception, and that an exception sent through
 * a future arrives with its type and fields intact. Both work on std::exception_ptr, so null and
 * thrown non-exceptions are covered too.
 */
#include "core/error.h"

#include "core/http/http_client.h"
#include "support/wait.h"

#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>

namespace solvane {
namespace {

// Sends e through a promise and returns what the waiting side catches, or null if nothing was
// thrown. QPromise stores a clone of a QException and raises that, so a derived class without its
// own clone() and raise() would arrive as its base.
template <class E>
std::exception_ptr travelled(const E &e) {
  QPromise<int> promise;
  QFuture<int> future = promise.future();
  promise.start();
  promise.setException(e);
  promise.finish();
  try {
    test::awaitBlocking(future);
  } catch (...) {
    return std::current_exception();
  }
  return {};
}

TEST(Describe, GivesTheTextOfAnyFailure) {
  struct Case {
    const char *what;
    std::exception_ptr failure;
    QString text;
  } cases[] = {
      {"nothing", nullptr, QString()},
      {"our error", std::make_exception_ptr(Error(QStringLiteral("Kein Zugriff auf «x»"))),
       QStringLiteral("Kein Zugriff auf «x»")},
      {"http failure", std::make_exception_ptr(HttpException(HttpErrorKind::timeout, QStringLiteral("slow"))),
       QStringLiteral("timeout: slow")},
      {"standard exception", std::make_exception_ptr(std::runtime_error("plain")), QStringLiteral("plain")},
      {"not an exception", std::make_exception_ptr(42), QStringLiteral("unknown error")},
  };
  for (const Case &c : cases) EXPECT_EQ(describe(c.failure), c.text) << c.what;
}

// Kind, status and message are compared after the trip, since a sliced copy would lose the first
// two.
TEST(Describe, DerivedTypesCrossAFutureAsThemselves) {
  const HttpException sent(HttpErrorKind::tooManyRedirects, QStringLiteral("loop"), 302);
  const std::exception_ptr received = travelled(sent);
  ASSERT_TRUE(received);
  try {
    std::rethrow_exception(received);
  } catch (const HttpException &e) {
    EXPECT_EQ(e.kind(), HttpErrorKind::tooManyRedirects);
    EXPECT_EQ(e.status(), 302);
    EXPECT_EQ(e.message(), QStringLiteral("loop"));
  } catch (...) {
    ADD_FAILURE() << "arrived as another type: " << describe(received).toStdString();
  }
  EXPECT_EQ(describe(travelled(Error(QStringLiteral("base")))), QStringLiteral("base"));
}

}  // namespace
}  // namespace solvane

/*
 * Adapts typed jobs and queries to the type-erased forms that post and subscribe take. runJob ties
 * a promise to a posted job, so its result or failure reaches the caller through the future. The
 * watch makers wrap a query so that it gives shared_ptr<const void>.
 */
#pragma once

// Template parts of AppDatabase; included by app_database.h only.

#include <QPromise>

#include <exception>
#include <type_traits>

namespace solvane {

namespace dbdetail {
// Turns any exception escaping a job into a DatabaseException.
DatabaseException asDatabaseException(const std::exception_ptr &e);
}  // namespace dbdetail

template <class T>
QFuture<T> AppDatabase::runJob(std::function<T(dbdetail::SqliteDb &)> job) {
  // Shared because RawJob is a std::function, which needs a copyable callable, while QPromise can
  // only be moved.
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  post([promise, job = std::move(job)](dbdetail::SqliteDb *db, const DatabaseException *failure) {
    if (failure) {
      promise->setException(*failure);
    } else {
      try {
        if constexpr (std::is_void_v<T>) {
          job(*db);
        } else {
          promise->addResult(job(*db));
        }
      } catch (...) {
        promise->setException(dbdetail::asDatabaseException(std::current_exception()));
      }
    }
    // Reached after a result, a failure and a caught exception alike; a promise destroyed
    // unfinished would cancel its future instead.
    promise->finish();
  });
  return future;
}

template <class T>
std::unique_ptr<Watch<T>> AppDatabase::makeWatch(std::uint32_t tables,
                                                 std::function<T(dbdetail::SqliteDb &)> query) {
  auto watch = std::make_unique<Watch<T>>();
  // The last result is ignored here: each run makes a new object, even for equal rows.
  subscribe(
      watch.get(), tables,
      [query = std::move(query)](dbdetail::SqliteDb &db, const std::shared_ptr<const void> &)
          -> std::shared_ptr<const void> { return std::make_shared<const T>(query(db)); },
      false);
  return watch;
}

template <class T>
std::unique_ptr<Watch<T>> AppDatabase::makeReusingWatch(
    std::uint32_t tables,
    std::function<std::shared_ptr<const T>(dbdetail::SqliteDb &, const std::shared_ptr<const T> &)> query) {
  auto watch = std::make_unique<Watch<T>>();
  // `last` must be a result of this same query, or the cast back to T would be wrong.
  subscribe(
      watch.get(), tables,
      [query = std::move(query)](dbdetail::SqliteDb &db, const std::shared_ptr<const void> &last)
          -> std::shared_ptr<const void> { return query(db, std::static_pointer_cast<const T>(last)); },
      true);
  return watch;
}

}  // namespace solvane

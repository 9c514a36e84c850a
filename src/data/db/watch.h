#pragma once

// A watched query: runs once when created and again after every announced
// change of a table it reads, delivering each result on the thread that
// created the watch (the UI thread in the program). Destroying the watch
// stops it; no callback runs after the destructor returns.
//
// Set the callbacks right after creation, before control returns to the
// event loop; a callback set later is called at once with the latest result.

#include "data/db/database_exception.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace solvane {

namespace dbdetail {
struct Subscription;
}

class WatchBase : public QObject {
 public:
  ~WatchBase() override;
  WatchBase(const WatchBase &) = delete;
  WatchBase &operator=(const WatchBase &) = delete;

  void onError(std::function<void(const DatabaseException &)> f);
  // The failure of the latest run, if it failed.
  [[nodiscard]] const std::optional<DatabaseException> &lastError() const { return error_; }

  // Internal: called on the watch's thread.
  void deliverResult(std::shared_ptr<const void> result);
  void deliverError(const DatabaseException &e);
  [[nodiscard]] const std::shared_ptr<dbdetail::Subscription> &subscription() const { return subscription_; }

 protected:
  WatchBase();
  virtual void emitData() = 0;
  std::shared_ptr<const void> latest_;

 private:
  std::shared_ptr<dbdetail::Subscription> subscription_;
  std::function<void(const DatabaseException &)> onError_;
  std::optional<DatabaseException> error_;
};

template <class T>
class Watch final : public WatchBase {
 public:
  using Result = std::shared_ptr<const T>;

  void onData(std::function<void(Result)> f) {
    onData_ = std::move(f);
    if (latest_ && onData_) onData_(latestResult());
  }
  // The latest result, or null before the first one.
  [[nodiscard]] Result latestResult() const { return std::static_pointer_cast<const T>(latest_); }

 private:
  void emitData() override {
    if (onData_) onData_(latestResult());
  }
  std::function<void(Result)> onData_;
};

}  // namespace solvane

#pragma once

#include "core/error.h"

#include <QString>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace solvane {

// The value of an asynchronous provider: loading, data or error. Immutable;
// the data is shared, never copied.
template <class T>
class AsyncValue {
 public:
  using ValueType = T;

  AsyncValue() = default;  // loading

  static AsyncValue loading() { return {}; }
  static AsyncValue data(std::shared_ptr<const T> v) {
    AsyncValue a;
    a.state_ = State::data;
    a.value_ = std::move(v);
    return a;
  }
  static AsyncValue data(T v) { return data(std::make_shared<const T>(std::move(v))); }
  static AsyncValue error(std::exception_ptr e) {
    AsyncValue a;
    a.state_ = State::error;
    a.error_ = std::move(e);
    return a;
  }

  [[nodiscard]] bool isLoading() const { return state_ == State::loading; }
  [[nodiscard]] bool hasValue() const { return state_ == State::data; }
  [[nodiscard]] bool hasError() const { return state_ == State::error; }

  // The data; null unless hasValue().
  [[nodiscard]] const std::shared_ptr<const T> &value() const { return value_; }
  [[nodiscard]] const T &operator*() const { return *value_; }
  [[nodiscard]] const T *operator->() const { return value_.get(); }
  // The data, or `fallback` while loading or failed.
  [[nodiscard]] const T &valueOr(const T &fallback) const { return value_ ? *value_ : fallback; }

  [[nodiscard]] const std::exception_ptr &error() const { return error_; }
  // The failure's text (what()), empty unless hasError().
  [[nodiscard]] QString errorMessage() const { return describe(error_); }

  // The data mapped through `f`; loading and error pass through unchanged.
  template <class F>
  [[nodiscard]] auto map(F &&f) const -> AsyncValue<std::remove_cvref_t<std::invoke_result_t<F, const T &>>> {
    using U = std::remove_cvref_t<std::invoke_result_t<F, const T &>>;
    if (state_ == State::data) return AsyncValue<U>::data(std::forward<F>(f)(*value_));
    if (state_ == State::error) return AsyncValue<U>::error(error_);
    return AsyncValue<U>::loading();
  }

  // Same state, same shared data and same failure object.
  [[nodiscard]] bool sameAs(const AsyncValue &o) const {
    return state_ == o.state_ && value_ == o.value_ && error_ == o.error_;
  }

 private:
  enum class State { loading, data, error };
  State state_ = State::loading;
  std::shared_ptr<const T> value_;
  std::exception_ptr error_;
};

template <class T>
struct IsAsyncValue : std::false_type {};
template <class T>
struct IsAsyncValue<AsyncValue<T>> : std::true_type {};

// The value of a job that yields nothing (a FutureProvider<Unit>).
struct Unit {
  bool operator==(const Unit &) const = default;
};

}  // namespace solvane

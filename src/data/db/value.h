#pragma once

#include "core/opt_text.h"

#include <QDateTime>
#include <QString>

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace solvane {

// One optional column value of a change set: absent, or present. For a
// nullable column T is OptText or std::optional<U>, so a present value may be
// null (Value<OptText>{std::nullopt}); for any other column T is
// the plain type and a present value can never be null.
template <class T>
class Value {
 public:
  Value() = default;  // absent
  // Present. Implicit, so `c.name = QString("x")` and `c.url = std::nullopt`
  // (nullable columns only) read naturally.
  template <class U>
    requires std::constructible_from<T, U &&> &&(!std::same_as<std::remove_cvref_t<U>, Value>)Value(U &&v)
        : present_(true), value_(std::forward<U>(v)) {}  // NOLINT(google-explicit-constructor)

    static Value absent() { return {}; }

    [[nodiscard]] bool present() const { return present_; }
    // The present value; throws std::logic_error when absent.
    [[nodiscard]] const T &value() const {
      if (!present_) throw std::logic_error("absent value read");
      return value_;
    }

    bool operator==(const Value &) const = default;

   private:
    bool present_ = false;
    T value_{};
};

// Shorthands for the columns that admit NULL (texts: OptText).
using OptInt = std::optional<std::int64_t>;
using OptTime = std::optional<QDateTime>;

// A value bound to a statement parameter: NULL, integer, real or text.
// Truth values bind as 1/0, date-times as whole seconds since the epoch.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString>;

}  // namespace solvane

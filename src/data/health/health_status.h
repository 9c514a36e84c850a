#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace solvane {

// The verdict of one link check. Only the codes are ever stored or compared;
// the order of the values carries no meaning.
class HealthStatus {
 public:
  enum Value { ok, slow, dead, geoBlocked, unknown };

  constexpr HealthStatus(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // "ok", "slow", "dead", "geo_blocked" or "unknown".
  QString code() const;
  QStringView codeView() const;

  // Dead and geo-blocked links are broken for the channel lists.
  constexpr bool isBroken() const { return value_ == dead || value_ == geoBlocked; }

  // Exact, case-sensitive match of a stored code; none for anything else.
  static std::optional<HealthStatus> fromCode(QStringView code);
  static std::optional<HealthStatus> fromCode(const QString &code) { return fromCode(QStringView(code)); }
  static std::optional<HealthStatus> fromCode(const std::optional<QString> &code);

 private:
  Value value_;
};

}  // namespace solvane

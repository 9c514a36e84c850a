/*
 * Turns a verdict into its stored code and back, with one switch serving both directions.
 */
#include "data/health/health_status.h"

namespace solvane {

QStringView HealthStatus::codeView() const {
  switch (value_) {
    case ok: return u"ok";
    case slow: return u"slow";
    case dead: return u"dead";
    case geoBlocked: return u"geo_blocked";
    case unknown: break;
  }
  return u"unknown";
}

QString HealthStatus::code() const { return codeView().toString(); }

std::optional<HealthStatus> HealthStatus::fromCode(QStringView code) {
  // Compares the text with each value's own code: "geo_blocked" gives geoBlocked, while "Dead" or
  // an empty text gives none.
  for (Value v : {ok, slow, dead, geoBlocked, unknown}) {
    if (code == HealthStatus(v).codeView()) return HealthStatus(v);
  }
  return std::nullopt;
}

std::optional<HealthStatus> HealthStatus::fromCode(const std::optional<QString> &code) {
  if (!code) return std::nullopt;
  return fromCode(QStringView(*code));
}

}  // namespace solvane

/*
 * Picks a text key for a link status and fills the resulting label, with the link count, into the
 * longer subtitle of a hidden channel.
 */
#include "domain/health/health_labels.h"

#include "l10n/app_localizations.h"

#include <QVariantMap>

namespace solvane {

QString healthStatusLabel(const AppLocalizations &l10n, std::optional<HealthStatus> status) {
  // No status and HealthStatus::unknown are different cases with different texts.
  if (!status) return l10n.text(QStringLiteral("healthNotChecked"));
  switch (*status) {
    case HealthStatus::ok: return l10n.text(QStringLiteral("healthStatusOk"));
    case HealthStatus::slow: return l10n.text(QStringLiteral("healthStatusSlow"));
    case HealthStatus::dead: return l10n.text(QStringLiteral("healthStatusDead"));
    case HealthStatus::geoBlocked: return l10n.text(QStringLiteral("healthStatusGeoBlocked"));
    // Without a default case a compiler can warn about a status that has no label.
    case HealthStatus::unknown: break;
  }
  return l10n.text(QStringLiteral("healthStatusUnknown"));
}

QString hiddenChannelSubtitle(const AppLocalizations &l10n, std::optional<HealthStatus> status, int links) {
  return l10n.format(QStringLiteral("hiddenSubtitle"),
                     {{QStringLiteral("status"), healthStatusLabel(l10n, status)},
                      {QStringLiteral("links"), l10n.linkCount(links)}});
}

}  // namespace solvane

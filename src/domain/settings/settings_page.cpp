/*
 * Two stateless helpers that leave their arguments unchanged: one merges and sorts option values,
 * the other parses an address.
 */
#include "domain/settings/settings_page.h"

#include <QUrl>

#include <algorithm>

namespace solvane {

QList<int> choicesWith(const QList<int> &fixed, int current) {
  QList<int> out = fixed;
  if (!out.contains(current)) out.append(current);
  std::sort(out.begin(), out.end());
  return out;
}

bool isGuideUrl(const QString &text) {
  // Strict mode rejects malformed text that QUrl's default tolerant mode would try to repair.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace solvane

/*
 * Parses the trimmed text strictly and tests scheme and host, so ftp links and an http link
 * without a host fail.
 */
#include "domain/sources/source_link.h"

#include <QUrl>

namespace solvane {

bool isSourceLink(const QString &text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

}  // namespace solvane

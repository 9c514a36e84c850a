#include "data/epg/epg_urls.h"

#include "data/epg/epg_endpoints.h"

#include <QRegularExpression>

#include <mutex>

namespace solvane {

namespace {

std::mutex endpointMutex;
std::optional<EpgEndpoints> endpointOverride;

const EpgEndpoints &builtInEndpoints() {
  static const EpgEndpoints e{QStringLiteral("epgshare01.online"),
                              QStringLiteral("https://epgshare01.online/epgshare01/epg_ripper_IL1.xml.gz")};
  return e;
}

}  // namespace

const EpgEndpoints &epgEndpoints() {
  std::lock_guard lock(endpointMutex);
  return endpointOverride ? *endpointOverride : builtInEndpoints();
}

void overrideEpgEndpoints(std::optional<EpgEndpoints> endpoints) {
  std::lock_guard lock(endpointMutex);
  endpointOverride = std::move(endpoints);
}

std::optional<QString> channelCountry(const Channel &row) {
  // The first "." and two ASCII letters ending the id or followed by "@",
  // read on the UTF-8 bytes: this runs for every row, on the database thread
  // as well as on the screen's.
  if (const auto tvgId = row.tvgId()) {
    const std::string_view id = tvgId->bytes();
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (std::size_t i = 0; i + 2 < id.size(); ++i) {
      if (id[i] != '.' || !letter(id[i + 1]) || !letter(id[i + 2])) continue;
      if (i + 3 == id.size() || id[i + 3] == '@') return QString::fromLatin1(id.data() + i + 1, 2).toUpper();
    }
  }
  if (row.country) {
    const QString trimmed = row.country->trimmed();
    if (trimmed.size() == 2) return trimmed.toUpper();
  }
  return std::nullopt;
}

std::optional<QString> countryGuideCode(const QString &url) {
  const QString host = epgEndpoints().guideSiteHost;
  const QRegularExpression pattern(QRegularExpression::escape(host) +
                                       QStringLiteral("/.*/epg_ripper_([A-Za-z]{2})[0-9]+\\.xml(?:\\.gz)?$"),
                                   QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = pattern.match(url);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toUpper();
}

QStringList selectEpgUrls(const std::map<std::int64_t, QSet<QString>> &countriesBySource,
                          const std::map<std::int64_t, QStringList> &urlsBySource,
                          const QStringList &manualUrls) {
  QStringList out;
  const bool israel = std::any_of(countriesBySource.begin(), countriesBySource.end(), [](const auto &entry) {
    return entry.second.contains(QStringLiteral("IL"));
  });
  if (israel) out.append(epgEndpoints().israelGuideUrl);
  static const QSet<QString> none;
  for (const auto &[sourceId, urls] : urlsBySource) {
    const auto found = countriesBySource.find(sourceId);
    const QSet<QString> &countries = found == countriesBySource.end() ? none : found->second;
    for (const QString &raw : urls) {
      const QString url = raw.trimmed();
      if (url.isEmpty()) continue;
      if (const auto code = countryGuideCode(url); code && !countries.contains(*code)) continue;
      if (!out.contains(url)) out.append(url);
    }
  }
  if (out.size() > kMaxAutoEpgUrls) out.resize(kMaxAutoEpgUrls);
  const QStringList automatic = out;
  for (const QString &raw : manualUrls) {
    const QString url = raw.trimmed();
    if (!automatic.contains(url)) out.append(url);
  }
  return out;
}

}  // namespace solvane

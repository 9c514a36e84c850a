/*
 * Turns pasted text into stored sources and has their streams probed. The text is parsed into
 * links or one playlist, each is inserted through the source repository, and the id this returns
 * drives the refresh, the choice of channel rows and the scan request. The insert therefore comes
 * first, and the refresh is awaited before the channels are read. The other functions are plain
 * filters over lists of sources.
 */
#include "domain/adult/adult_section.h"

#include "core/detach.h"
#include "core/moved_result.h"
#include "core/white_space.h"
#include "data/db/app_database.h"
#include "data/sources/source_repository.h"
#include "domain/graph/adult_controller.h"
#include "domain/graph/channel_providers.h"
#include "domain/health/scan_controller.h"
#include "domain/roots/roots.h"
#include "domain/sources/refreshing_sources.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorofuture.h>

namespace solvane {

PastedSources PastedSources::parse(const QString &text) {
  const QString trimmed = trimmedRuleSpace(text);
  PastedSources out;
  // An "#EXTINF" anywhere makes the whole text a playlist, even when the header line is missing.
  // The addresses inside it are not picked out, and links stays empty.
  if (trimmed.contains(QLatin1String("#EXTINF"))) {
    out.playlistText =
        trimmed.startsWith(QLatin1String("#EXTM3U")) ? trimmed : QStringLiteral("#EXTM3U\n") + trimmed;
    return out;
  }
  static const QRegularExpression link(QStringLiteral("https?://[^" SOLVANE_RULE_SPACE "<>\"']+"));
  QSet<QString> seen;
  for (auto it = link.globalMatch(trimmed); it.hasNext();) {
    // Punctuation from the surrounding prose is cut off the end one character at a time, so an
    // address followed by ")," loses both. This precedes the duplicate check: the same address
    // with and without a final full stop counts once.
    QString address = it.next().captured();
    while (!address.isEmpty() && QStringLiteral(").,;").contains(address.back())) address.chop(1);
    if (seen.contains(address)) continue;
    seen.insert(address);
    out.links << address;
  }
  return out;
}

QString PastedSources::nameFor(const QString &address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return address;
  // The path is decoded before it is split, so the label is readable: "/tv/my%20list.m3u" on host
  // h gives "my list.m3u (h)". Empty parts are skipped, so a trailing slash does not hide the last
  // segment.
  const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.isEmpty()) return url.host();
  return segments.back() + QStringLiteral(" (") + url.host() + QLatin1Char(')');
}

const std::vector<OneTapList> &oneTapLists() {
  // Label and playlist address of each fixed list; filled in by the release
  // that names its addresses.
  static const std::vector<OneTapList> lists;
  return lists;
}

std::vector<OneTapList> offeredOneTapLists(const std::vector<Source> &sectionSources,
                                           const std::vector<OneTapList> &lists) {
  QSet<QString> taken;
  for (const Source &s : sectionSources) {
    // A source without an address cannot hide an offer; the others are compared as exact strings.
    if (s.url) taken.insert(*s.url);
  }
  std::vector<OneTapList> out;
  for (const OneTapList &l : lists) {
    if (!taken.contains(l.address)) out.push_back(l);
  }
  return out;
}

std::vector<Source> adultSources(const std::vector<Source> &sources) {
  std::vector<Source> out;
  for (const Source &s : sources) {
    if (s.catalogId == kAdultCatalogId) out.push_back(s);
  }
  return out;
}

QCoro::Task<void> loadAndCheckAdultSource(ProviderScope &scope, std::int64_t sourceId) {
  try {
    co_await scope.notifier(refreshingSourcesProvider).refresh(sourceId);
  } catch (...) {
    co_return;  // the card shows the stored error
  }
  const std::shared_ptr<AppDatabase> db = scope.read(databaseProvider);
  const std::vector<Channel> rows = co_await movedResult(db->allChannels());
  QStringList urls;
  for (const Channel &row : rows) {
    // The query returns the channels of all sources, so the rows of this one are picked out here.
    if (row.sourceId == sourceId) urls << row.url().toString();
  }
  if (urls.isEmpty()) co_return;
  // Not awaited: a running scan ignores the request.
  detach(scope.notifier(scanControllerProvider).start(std::move(urls)));
}

QCoro::Task<void> addAdultLink(ProviderScope &scope, QString label, QString address) {
  const std::shared_ptr<SourceRepository> repository = scope.read(sourceRepositoryProvider);
  const std::int64_t id =
      co_await repository->addUrlSource(std::move(label), std::move(address), kAdultCatalogId);
  co_await loadAndCheckAdultSource(scope, id);
}

// The strings are taken by value because the coroutine still needs them after its first
// suspension, when a caller's temporary would be gone. The scope is only referenced and has to
// outlive the task.
QCoro::Task<void> addPastedAdultSources(ProviderScope &scope, QString text, QString pastedListName) {
  const PastedSources pasted = PastedSources::parse(text);
  // Addresses of all sources count here, not just the section's. The set need not grow during the
  // loop below, since parse already yields each link once.
  QSet<QString> known;
  const AsyncValue<std::vector<Source>> sources = scope.read(sourcesProvider);
  if (sources.hasValue()) {
    for (const Source &s : *sources) {
      if (s.url) known.insert(*s.url);
    }
  }
  if (pasted.playlistText) {
    const std::shared_ptr<SourceRepository> repository = scope.read(sourceRepositoryProvider);
    const std::int64_t id = co_await repository->addFileSource(pasted.playlistText->toUtf8(),
                                                               std::move(pastedListName), kAdultCatalogId);
    co_await loadAndCheckAdultSource(scope, id);
  }
  for (const QString &address : pasted.links) {
    if (known.contains(address)) continue;
    co_await addAdultLink(scope, PastedSources::nameFor(address), address);
  }
}

}  // namespace solvane

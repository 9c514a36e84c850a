#pragma once

// The adult section's adding flows, apart from its page: parsing pasted
// text, the one-tap lists, and adding, loading and probing new sources. The
// flows reach every service through the provider scope they are given (the
// program's, which outlives every page), so they run to their end after the
// page that started them has closed.

#include "data/db/rows.h"
#include "domain/providers/provider.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace solvane {

// What a paste holds: addresses, or a whole playlist (then no addresses).
struct PastedSources {
  QStringList links;                    // each once, in order of first appearance
  std::optional<QString> playlistText;  // starts with "#EXTM3U"

  [[nodiscard]] static PastedSources parse(const QString &text);
  // "<last path segment> (<host>)", the host alone without a segment, the
  // address itself when it does not parse.
  [[nodiscard]] static QString nameFor(const QString &address);
};

struct OneTapList {
  QString label;
  QString address;
};

// The fixed lists the page offers to add with one tap, in order.
[[nodiscard]] const std::vector<OneTapList> &oneTapLists();
// Those whose address is not the address of one of `sectionSources`.
[[nodiscard]] std::vector<OneTapList> offeredOneTapLists(
    const std::vector<Source> &sectionSources, const std::vector<OneTapList> &lists = oneTapLists());
// The section's sources (catalogue id "user-adult") in the given order.
[[nodiscard]] std::vector<Source> adultSources(const std::vector<Source> &sources);

// Refreshes the source (marked as refreshing) and asks the scan controller,
// without waiting, to probe its stream addresses. A failed refresh ends it
// quietly: the source keeps its stored error.
QCoro::Task<void> loadAndCheckAdultSource(ProviderScope &scope, std::int64_t sourceId);
// Inserts a link source of the section, then loads and probes it.
QCoro::Task<void> addAdultLink(ProviderScope &scope, QString label, QString address);
// Adds what a paste holds: a playlist as one file source named
// `pastedListName`, else each address that no source has yet, one after the
// other.
QCoro::Task<void> addPastedAdultSources(ProviderScope &scope, QString text, QString pastedListName);

}  // namespace solvane

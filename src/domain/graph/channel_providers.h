#pragma once

// The provider graph from stored rows to the lists the screens show:
//
//   sourcesProvider ─────────────┐
//   _rawChannelsProvider ────────┼─> mergedChannelsProvider ─> channelsProvider
//   healthProvider (throttled) ──┤        (adult filter)          (quality filter)
//   hide-adult, adult section ───┘
//
// plus the per-source link counts, the channels the quality filter hid, the
// count of channels never checked, and the two shared services. Every list
// published is new and never changed afterwards.

#include "data/channels/channel_merge.h"
#include "data/db/rows.h"
#include "domain/graph/health_throttle.h"
#include "domain/providers/provider.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace solvane {

class LogoCatalog;
class SourceRepository;

// Link counts of one enabled source.
struct SourceHealth {
  int checked = 0;  // rows whose address has a health row with a known code
  int total = 0;    // visible rows of the source
  int working = 0;  // checked rows neither dead nor geo-blocked
  bool operator==(const SourceHealth &) const = default;
};
// By source id (which is also the order the rows meet the sources in).
using SourceHealthMap = std::map<std::int64_t, SourceHealth>;

// All sources, in id order.
extern const StreamProvider<std::vector<Source>> sourcesProvider;
// Rows of enabled sources, by source id and position.
extern const StreamProvider<std::vector<Channel>> _rawChannelsProvider;
// Stream address -> latest probe, with the addresses changed since the last
// publication; the first map at once, later ones at most every 8 s and never
// while userScrolling() (see HealthThrottle).
extern const StreamProvider<HealthPublication> healthProvider;
// Merged channels after the adult filter (an empty health map until the
// first publication). Loading and errors of the raw rows pass through.
extern const Provider<AsyncValue<MergedChannelList>> mergedChannelsProvider;
// The merged channels after the quality filter: the list the screens show.
extern const Provider<AsyncValue<MergedChannelList>> channelsProvider;
extern const Provider<SourceHealthMap> sourceHealthProvider;
// Merged channels that the quality filter removed, in merged order.
extern const Provider<MergedChannelList> hiddenChannelsProvider;
// Merged channels none of whose links has a recognised health status.
extern const Provider<int> uncheckedCountProvider;
extern const Provider<std::shared_ptr<SourceRepository>> sourceRepositoryProvider;
extern const Provider<std::shared_ptr<LogoCatalog>> logoCatalogProvider;

// The rows that go into the merge, from the raw rows: rows of the adult
// section's sources only while it is open, regrouped as "XXX" and never
// classified; other rows dropped when hide-adult is on and they classify as
// adult. `verdicts` memoises the classifier by row id and is left holding the
// rows of this list only.
// The classifier's verdicts by row id: one word per row, sorted by id.
class AdultVerdicts {
 public:
  AdultVerdicts() = default;
  AdultVerdicts(std::initializer_list<std::pair<std::int64_t, bool>> verdicts);

  // Absent for a row never classified.
  [[nodiscard]] std::optional<bool> find(std::int64_t id) const;
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  bool operator==(const AdultVerdicts &) const = default;

  // Verdicts in any order, the last one of an id counting; sealed before
  // the first find.
  void reserve(std::size_t n) { entries_.reserve(n); }
  void add(std::int64_t id, bool adult) { entries_.push_back(id * 2 + (adult ? 1 : 0)); }
  void seal();

 private:
  std::vector<std::int64_t> entries_;  // id * 2 + verdict
};

struct AdultFilterInput {
  bool hideAdult = true;
  const QSet<std::int64_t> *adultSourceIds = nullptr;
  bool sectionOpen = false;
};
[[nodiscard]] std::vector<ChannelRef> filterAdultRows(const std::shared_ptr<const std::vector<Channel>> &rows,
                                                      const AdultFilterInput &input, AdultVerdicts &verdicts);

// The quality step of channelsProvider for one merged channel: null when it
// is dropped. Channels with a link from an adult-section source stay whole
// unless every link is broken.
[[nodiscard]] MergedChannelPtr qualityOutcome(const MergedChannelPtr &channel, bool qualityOnly,
                                              const QualityRules &rules,
                                              const QSet<std::int64_t> &adultSourceIds);
// The quality step over one merged list.
[[nodiscard]] MergedChannelList applyQualityFilter(const MergedChannelList &merged, bool qualityOnly,
                                                   const QualityRules &rules,
                                                   const QSet<std::int64_t> &adultSourceIds);

}  // namespace solvane

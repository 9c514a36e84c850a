#include "domain/graph/channel_providers.h"

#include "core/discard.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "data/m3u/content_filter.h"
#include "data/m3u/m3u_parser.h"
#include "data/sources/source_repository.h"
#include "domain/graph/adult_controller.h"
#include "domain/graph/health_throttle.h"
#include "domain/graph/user_scrolling.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <optional>

namespace solvane {
namespace {

const QString kAdultGroup = QStringLiteral("XXX");

// The inputs of one merge besides the health map.
struct MergeInput {
  std::shared_ptr<const std::vector<Channel>> rows;
  bool hideAdult = false;
  QSet<std::int64_t> adultSourceIds;
  bool sectionOpen = false;
  bool operator==(const MergeInput &) const = default;

  // Shows less adult content than `shown` was merged for, so a list merged
  // for `shown` must not stay on screen while this one is merged.
  [[nodiscard]] bool stricterThan(const MergeInput &shown) const {
    return (shown.sectionOpen && !sectionOpen) || (!shown.hideAdult && hideAdult) ||
           shown.adultSourceIds != adultSourceIds;
  }
};

// The quality step's settings.
struct QualityInput {
  bool qualityOnly = false;
  QualityRules rules;
  QSet<std::int64_t> adultSourceIds;
  bool operator==(const QualityInput &o) const {
    return qualityOnly == o.qualityOnly && rules.minHeight == o.rules.minHeight &&
           rules.maxLoadMs == o.rules.maxLoadMs && adultSourceIds == o.adultSourceIds;
  }
};

// The quality step's outcome per position of one merged list, null where the
// channel is dropped.
struct QualityOutcomes {
  QualityInput input;
  std::shared_ptr<const MergedChannelList> merged;
  MergedChannelList outcomes;
};

// Link counts per source of a row list under a health map.
SourceHealthMap countSourceHealth(const std::vector<Channel> &rows, const HealthByUrl *map) {
  SourceHealthMap out;
  for (const Channel &row : rows) {
    SourceHealth &counts = out[row.sourceId];
    ++counts.total;
    if (!map) continue;
    const auto it = map->constFind(row.url().toString());
    if (it == map->constEnd()) continue;
    const auto status = HealthStatus::fromCode(it->status);
    if (!status) continue;
    ++counts.checked;
    if (!status->isBroken()) ++counts.working;
  }
  return out;
}

// Merged channels none of whose links has a recognised status.
int countUnchecked(const MergedChannelList &merged) {
  int count = 0;
  for (const MergedChannelPtr &c : merged) {
    if (std::none_of(c->links.begin(), c->links.end(), [](const StreamLink &l) { return l.status(); }))
      ++count;
  }
  return count;
}

// Counts made beside a merge on the worker pool, with what they were made of.
struct MergeCounts {
  std::shared_ptr<const std::vector<Channel>> rows;
  std::shared_ptr<const HealthByUrl> health;
  std::shared_ptr<const SourceHealthMap> sources;
  std::shared_ptr<const MergedChannelList> merged;
  int unchecked = 0;
};

struct MergeOutcome {
  std::vector<ChannelRef> filtered;
  AdultVerdicts verdicts;
  std::shared_ptr<const MergedChannelList> merged;
  std::shared_ptr<QualityOutcomes> quality;
  std::shared_ptr<const MergeCounts> counts;
};

// What the merge was last given and gave, so that a health publication hands
// the merge the very same row objects (it then only re-ranks the links) and
// the classifier runs once per row id, plus the merge's own cache. Row ids
// are never reused and rows are never changed in place, so a verdict stays
// valid for the life of the scope. While a merge runs on the worker pool,
// the cache and the verdicts are the worker's and everything else waits.
struct MergeMemo {
  MergeCache cache;
  AdultVerdicts verdicts;
  std::optional<MergeInput> input;  // of `filtered` and `merged`
  std::vector<ChannelRef> filtered;
  std::shared_ptr<const HealthByUrl> health;  // `merged` was ranked with
  std::shared_ptr<const MergedChannelList> merged;
  // The quality step of `merged` as the worker made it with the settings of
  // its start; the quality memo takes it when they still hold.
  std::shared_ptr<QualityOutcomes> quality;
  // Of the last merge on the worker pool; kept while the next one runs.
  std::shared_ptr<const MergeCounts> counts;
  std::exception_ptr failure;  // of the merge of `input`, instead of `merged`
  bool running = false;
  // The context of the workers' completions; gone with the scope, and with
  // it every completion still queued.
  std::unique_ptr<QObject> guard;
};

// A new row list of at least this many rows is merged on the worker pool
// while the last merged list stays published; smaller ones at once.
constexpr std::size_t kMergeOnWorkerFrom = 10000;

const Provider<std::shared_ptr<MergeMemo>> mergeMemoProvider("_mergeMemo", [](Ref &ref) {
  auto memo = std::make_shared<MergeMemo>();
  memo->guard = std::make_unique<QObject>();
  ref.onDispose([m = memo.get()] { m->guard.reset(); });
  return memo;
});

void mergeOnWorker(ProviderScope &scope, const std::shared_ptr<MergeMemo> &memo, MergeInput input,
                   std::shared_ptr<const HealthByUrl> health, QualityInput quality) {
  memo->running = true;
  QFuture<MergeOutcome> job = QtConcurrent::run([memo, input, health, quality = std::move(quality),
                                                 verdicts = std::move(memo->verdicts)]() mutable {
    MergeOutcome out;
    out.filtered = filterAdultRows(
        input.rows, AdultFilterInput{input.hideAdult, &input.adultSourceIds, input.sectionOpen}, verdicts);
    out.merged = shareChannelList(mergeChannels(out.filtered, health, memo->cache));
    out.verdicts = std::move(verdicts);
    auto outcomes = std::make_shared<QualityOutcomes>();
    outcomes->outcomes.reserve(out.merged->size());
    for (const MergedChannelPtr &channel : *out.merged) {
      outcomes->outcomes.push_back(
          qualityOutcome(channel, quality.qualityOnly, quality.rules, quality.adultSourceIds));
    }
    outcomes->input = std::move(quality);
    outcomes->merged = out.merged;
    out.quality = std::move(outcomes);
    auto counts = std::make_shared<MergeCounts>();
    counts->rows = input.rows;
    counts->health = health;
    counts->sources = std::make_shared<const SourceHealthMap>(countSourceHealth(*input.rows, health.get()));
    counts->merged = out.merged;
    counts->unchecked = countUnchecked(*out.merged);
    out.counts = std::move(counts);
    return out;
  });
  job.then(memo->guard.get(), [memo, &scope, input = std::move(input),
                               health = std::move(health)](QFuture<MergeOutcome> done) mutable {
    memo->running = false;
    memo->input = std::move(input);
    memo->health = std::move(health);
    try {
      MergeOutcome out = done.takeResult();  // moved, not copied
      memo->filtered = std::move(out.filtered);
      memo->verdicts = std::move(out.verdicts);
      memo->merged = std::move(out.merged);
      memo->quality = std::move(out.quality);
      memo->counts = std::move(out.counts);
      memo->failure = nullptr;
    } catch (...) {
      memo->filtered.clear();
      memo->merged.reset();
      memo->quality.reset();
      memo->failure = std::current_exception();
    }
    scope.invalidate(mergedChannelsProvider);
  });
}

// The quality step's outcome per position of the last merged list. A health
// publication keeps the channel order and hands out the same object for a
// channel whose health did not change, so only the changed channels are
// filtered again; a list merged on the worker pool comes with its outcomes.
struct QualityMemo {
  QualityInput input;
  std::shared_ptr<const MergedChannelList> inputs;   // the last merged list
  MergedChannelList outcomes;                        // its outcomes, null where dropped
  std::shared_ptr<const MergedChannelList> visible;  // the outcomes kept
  std::shared_ptr<const MergedChannelList> hidden;   // the channels dropped

  // The visible list of `merged`; takes what `made` holds for it.
  std::shared_ptr<const MergedChannelList> apply(const std::shared_ptr<const MergedChannelList> &merged,
                                                 QualityInput next, std::shared_ptr<QualityOutcomes> &made) {
    if (made && made->merged == merged && made->input == next) {
      discardInBackground(std::move(outcomes));
      outcomes = std::move(made->outcomes);
      inputs = merged;
      input = std::move(next);
      made.reset();
    } else if (!(next == input)) {
      inputs.reset();
      discardInBackground(std::move(outcomes));
      outcomes.clear();
      input = std::move(next);
    } else if (inputs == merged && visible) {
      return visible;
    }
    if (inputs != merged) {
      const MergedChannelList empty;
      const MergedChannelList &last = inputs ? *inputs : empty;
      MergedChannelList nextOutcomes(merged->size());
      for (std::size_t i = 0; i < merged->size(); ++i) {
        const MergedChannelPtr &channel = (*merged)[i];
        nextOutcomes[i] = i < last.size() && last[i] == channel
                              ? outcomes[i]
                              : qualityOutcome(channel, input.qualityOnly, input.rules, input.adultSourceIds);
      }
      discardInBackground(std::move(outcomes));
      outcomes = std::move(nextOutcomes);
      inputs = merged;
    }
    // A list that is the merged list is that list, not a copy; the others
    // are sized exactly, since both are kept while the list is shown.
    const auto keptCount = std::size_t(std::count_if(outcomes.begin(), outcomes.end(),
                                                     [](const MergedChannelPtr &c) { return c != nullptr; }));
    if (keptCount == 0) {
      visible = shareChannelList({});
      hidden = merged;
      return visible;
    }
    if (keptCount == merged->size() && std::equal(outcomes.begin(), outcomes.end(), merged->begin())) {
      visible = merged;
      hidden = shareChannelList({});
      return visible;
    }
    MergedChannelList kept;
    MergedChannelList dropped;
    kept.reserve(keptCount);
    dropped.reserve(merged->size() - keptCount);
    for (std::size_t i = 0; i < merged->size(); ++i) {
      if (outcomes[i]) {
        kept.push_back(outcomes[i]);
      } else {
        dropped.push_back((*merged)[i]);
      }
    }
    visible = shareChannelList(std::move(kept));
    hidden = shareChannelList(std::move(dropped));
    return visible;
  }
};

const Provider<std::shared_ptr<QualityMemo>> qualityMemoProvider("_qualityMemo", [](Ref &) {
  return std::make_shared<QualityMemo>();
});

template <class T, class U>
AsyncValue<T> passThrough(const AsyncValue<U> &v) {
  return v.hasError() ? AsyncValue<T>::error(v.error()) : AsyncValue<T>::loading();
}

bool hasAdultSourceLink(const MergedChannel &channel, const QSet<std::int64_t> &adultSourceIds) {
  for (const StreamLink &link : channel.links) {
    if (adultSourceIds.contains(link.channel->sourceId)) return true;
  }
  return false;
}

}  // namespace

AdultVerdicts::AdultVerdicts(std::initializer_list<std::pair<std::int64_t, bool>> verdicts) {
  reserve(verdicts.size());
  for (const auto &[id, adult] : verdicts) add(id, adult);
  seal();
}

void AdultVerdicts::seal() {
  const auto idOf = [](std::int64_t entry) { return entry >> 1; };
  std::stable_sort(entries_.begin(), entries_.end(),
                   [&](std::int64_t a, std::int64_t b) { return idOf(a) < idOf(b); });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i + 1 < entries_.size() && idOf(entries_[i + 1]) == idOf(entries_[i])) continue;
    entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

std::optional<bool> AdultVerdicts::find(std::int64_t id) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), id * 2);
  if (it == entries_.end() || (*it >> 1) != id) return std::nullopt;
  return (*it & 1) != 0;
}

std::vector<ChannelRef> filterAdultRows(const std::shared_ptr<const std::vector<Channel>> &rows,
                                        const AdultFilterInput &input, AdultVerdicts &verdicts) {
  std::vector<ChannelRef> out;
  if (!rows) return out;
  out.reserve(rows->size());
  const QSet<std::int64_t> noIds;
  const QSet<std::int64_t> &adultIds = input.adultSourceIds ? *input.adultSourceIds : noIds;
  const auto inSection = [&](const Channel &row) {
    return !adultIds.isEmpty() && adultIds.contains(row.sourceId);
  };
  // The verdicts of this row list only (a refresh brings new row ids, and the
  // old ones would pile up). A large list of unseen rows is classified on
  // the worker pool: the classifier reads only its fixed rules.
  AdultVerdicts kept;
  if (input.hideAdult) {
    std::vector<const Channel *> unseen;
    kept.reserve(rows->size());
    for (const Channel &row : *rows) {
      if (inSection(row)) continue;
      if (const auto verdict = verdicts.find(row.id)) {
        kept.add(row.id, *verdict);
      } else {
        unseen.push_back(&row);
      }
    }
    constexpr std::size_t kSerialUpTo = 4096;
    const auto classify = [](const Channel *row) -> char {
      return isAdultChannel(row->groupTitle, row->name().toString(), ownedText(row->tvgId()),
                            ownedText(row->tvgName()))
                 ? 1
                 : 0;
    };
    std::vector<char> found(unseen.size());
    if (unseen.size() <= kSerialUpTo) {
      std::transform(unseen.begin(), unseen.end(), found.begin(), classify);
    } else {
      const QList<char> results = QtConcurrent::blockingMapped<QList<char>>(unseen, classify);
      std::copy(results.begin(), results.end(), found.begin());
    }
    for (std::size_t i = 0; i < unseen.size(); ++i) kept.add(unseen[i]->id, found[i] != 0);
    kept.seal();
    verdicts = std::move(kept);
  }
  for (const Channel &row : *rows) {
    if (inSection(row)) {
      if (!input.sectionOpen) continue;
      Channel regrouped = row;
      regrouped.groupTitle = kAdultGroup;
      out.push_back(std::make_shared<const Channel>(std::move(regrouped)));
      continue;
    }
    if (input.hideAdult && verdicts.find(row.id).value_or(false)) continue;
    // Shares the ownership of the whole row list.
    out.emplace_back(rows, &row);
  }
  return out;
}

MergedChannelPtr qualityOutcome(const MergedChannelPtr &channel, bool qualityOnly, const QualityRules &rules,
                                const QSet<std::int64_t> &adultSourceIds) {
  if (!qualityOnly || (!adultSourceIds.isEmpty() && hasAdultSourceLink(*channel, adultSourceIds))) {
    return channel->allBroken() ? nullptr : channel;
  }
  return keepQualityLinks(channel, rules);
}

MergedChannelList applyQualityFilter(const MergedChannelList &merged, bool qualityOnly,
                                     const QualityRules &rules, const QSet<std::int64_t> &adultSourceIds) {
  MergedChannelList out;
  out.reserve(merged.size());
  for (const MergedChannelPtr &channel : merged) {
    if (MergedChannelPtr kept = qualityOutcome(channel, qualityOnly, rules, adultSourceIds)) {
      out.push_back(std::move(kept));
    }
  }
  return out;
}

const StreamProvider<std::vector<Source>> sourcesProvider(
    "sourcesProvider", [](Ref &ref, StreamSink<std::vector<Source>> sink) {
      bindWatch(ref, sink, ref.watch(databaseProvider)->watchSources());
    });

const StreamProvider<std::vector<Channel>> _rawChannelsProvider(
    "_rawChannelsProvider", [](Ref &ref, StreamSink<std::vector<Channel>> sink) {
      bindWatch(ref, sink, ref.watch(databaseProvider)->watchVisibleChannels());
    });

const StreamProvider<HealthPublication> healthProvider(
    "healthProvider", [](Ref &ref, StreamSink<HealthPublication> sink) {
      auto throttle = std::make_shared<HealthThrottle>(
          makeHealthClock(), [] { return userScrolling(); },
          [sink](std::shared_ptr<const HealthPublication> published) { sink.data(std::move(published)); });
      std::shared_ptr<Watch<HealthRows>> watch = ref.watch(databaseProvider)->watchHealth();
      // Errors pass at once and the watch keeps running.
      watch->onError([sink](const DatabaseException &e) { sink.error(std::make_exception_ptr(e)); });
      watch->onData([t = throttle.get()](const std::shared_ptr<const HealthRows> &rows) {
        if (rows) t->offer(rows);
      });
      ref.onDispose([throttle, watch]() mutable {
        throttle->close();
        watch.reset();  // no callback after this
        throttle.reset();
      });
    });

const Provider<AsyncValue<MergedChannelList>> mergedChannelsProvider(
    "mergedChannelsProvider", [](Ref &ref) -> AsyncValue<MergedChannelList> {
      const bool hideAdult = ref.watch(hideAdultProvider);
      const auto adultIds = ref.watch(adultSourceIdsProvider);
      const auto adult = ref.watch(adultProvider);
      const auto health = ref.watch(healthProvider);
      const auto raw = ref.watch(_rawChannelsProvider);
      if (!raw.hasValue()) return passThrough<MergedChannelList>(raw);
      const auto memo = ref.read(mergeMemoProvider);
      static const auto noHealth = std::make_shared<const HealthByUrl>();
      const std::shared_ptr<const HealthByUrl> healthMap =
          health.hasValue() ? health.value()->byUrl : noHealth;
      MergeInput input{raw.value(), hideAdult, *adultIds, adult->isOpen};
      // The last merged list while the next one is being made (the same
      // object, so nothing downstream changes), unless it shows what the
      // new settings hide.
      const auto meanwhile = [&] {
        if (memo->merged && memo->input && !input.stricterThan(*memo->input)) {
          return AsyncValue<MergedChannelList>::data(memo->merged);
        }
        return AsyncValue<MergedChannelList>::loading();
      };
      // Its completion builds this again.
      if (memo->running) return meanwhile();
      if (memo->input == input) {
        if (memo->failure) return AsyncValue<MergedChannelList>::error(memo->failure);
        // The same rows: a health publication re-makes only the channels of
        // the addresses it lists as changed.
        if (memo->health != healthMap) {
          static const HealthChanges all;
          const HealthChanges &changes = health.hasValue() ? health.value()->changes : all;
          memo->merged = shareChannelList(mergeChannels(memo->filtered, healthMap, changes, memo->cache));
          memo->health = healthMap;
        }
        return AsyncValue<MergedChannelList>::data(memo->merged);
      }
      if (input.rows->size() >= kMergeOnWorkerFrom) {
        const auto shown = meanwhile();
        // The quality step's settings as they are now; read, not watched, so
        // a change of them does not merge again.
        QualityInput quality{ref.read(qualityOnlyProvider),
                             QualityRules{ref.read(minQualityProvider), ref.read(maxLoadMsProvider)},
                             *ref.read(adultSourceIdsProvider)};
        mergeOnWorker(ref.scope(), memo, std::move(input), healthMap, std::move(quality));
        return shown;
      }
      memo->filtered = filterAdultRows(
          input.rows, AdultFilterInput{input.hideAdult, &input.adultSourceIds, input.sectionOpen},
          memo->verdicts);
      memo->merged = shareChannelList(mergeChannels(memo->filtered, healthMap, memo->cache));
      memo->failure = nullptr;
      memo->input = std::move(input);
      memo->health = healthMap;
      return AsyncValue<MergedChannelList>::data(memo->merged);
    });

const Provider<AsyncValue<MergedChannelList>> channelsProvider(
    "channelsProvider", [](Ref &ref) -> AsyncValue<MergedChannelList> {
      const bool qualityOnly = ref.watch(qualityOnlyProvider);
      const QualityRules rules{ref.watch(minQualityProvider), ref.watch(maxLoadMsProvider)};
      const auto adultIds = ref.watch(adultSourceIdsProvider);
      const auto merged = ref.watch(mergedChannelsProvider);
      if (!merged.hasValue()) return passThrough<MergedChannelList>(merged);
      const auto memo = ref.read(qualityMemoProvider);
      return AsyncValue<MergedChannelList>::data(memo->apply(
          merged.value(), QualityInput{qualityOnly, rules, *adultIds}, ref.read(mergeMemoProvider)->quality));
    });

const Provider<MergedChannelList> hiddenChannelsProvider(
    "hiddenChannelsProvider", [](Ref &ref) -> Published<MergedChannelList> {
      const auto merged = ref.watch(mergedChannelsProvider);
      const auto visible = ref.watch(channelsProvider);
      if (!merged.hasValue()) return std::make_shared<const MergedChannelList>();
      // What the quality step dropped as it made the visible list.
      const auto quality = ref.read(qualityMemoProvider);
      if (visible.hasValue() && quality->visible == visible.value() && quality->inputs == merged.value()) {
        return quality->hidden;
      }
      MergedChannelList hidden;
      static const MergedChannelList none;
      const MergedChannelList &shown = visible.hasValue() ? *visible : none;
      // The visible list is normally the merged list's keys in merged order, less
      // some: one walk over both (keys are unique in a merged list).
      std::size_t j = 0;
      for (const MergedChannelPtr &c : *merged) {
        if (j < shown.size() && shown[j]->key == c->key) {
          ++j;
        } else {
          hidden.push_back(c);
        }
      }
      if (j == shown.size()) return shareChannelList(std::move(hidden));
      // Lists of different merges: by key.
      hidden.clear();
      QSet<QString> keys;
      keys.reserve(static_cast<qsizetype>(shown.size()));
      for (const MergedChannelPtr &c : shown) keys.insert(c->key);
      for (const MergedChannelPtr &c : *merged) {
        if (!keys.contains(c->key)) hidden.push_back(c);
      }
      return shareChannelList(std::move(hidden));
    });

const Provider<int> uncheckedCountProvider("uncheckedCountProvider", [](Ref &ref) {
  const auto merged = ref.watch(mergedChannelsProvider);
  if (!merged.hasValue()) return 0;
  const auto counts = ref.read(mergeMemoProvider)->counts;
  if (counts && counts->merged == merged.value()) return counts->unchecked;
  return countUnchecked(*merged);
});

const Provider<SourceHealthMap> sourceHealthProvider(
    "sourceHealthProvider", [](Ref &ref) -> Published<SourceHealthMap> {
      const auto raw = ref.watch(_rawChannelsProvider);
      const auto health = ref.watch(healthProvider);
      // A merge on the worker pool brings the counts of its rows.
      ref.watch(mergedChannelsProvider);
      if (!raw.hasValue()) return std::make_shared<const SourceHealthMap>();
      const std::shared_ptr<const HealthByUrl> map = health.hasValue() ? health.value()->byUrl : nullptr;
      const auto memo = ref.read(mergeMemoProvider);
      if (const auto &counts = memo->counts) {
        const bool sameHealth =
            counts->health == map || (!map && counts->health && counts->health->isEmpty());
        if (counts->rows == raw.value() && sameHealth) return counts->sources;
        // The counts of the list still shown until the merge brings the new ones.
        if (memo->running) return counts->sources;
      }
      return std::make_shared<const SourceHealthMap>(countSourceHealth(*raw.value(), map.get()));
    });

const Provider<std::shared_ptr<LogoCatalog>> logoCatalogProvider("logoCatalogProvider", [](Ref &) {
  return std::make_shared<LogoCatalog>();
});

const Provider<std::shared_ptr<SourceRepository>> sourceRepositoryProvider(
    "sourceRepositoryProvider", [](Ref &ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      auto logos = ref.watch(logoCatalogProvider);
      // The repository refers to the database; keep it alive as long.
      auto *repository = new SourceRepository(*db, std::move(logos));
      return std::shared_ptr<SourceRepository>(repository, [db](SourceRepository *r) { delete r; });
    });

}  // namespace solvane

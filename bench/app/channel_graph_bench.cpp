// One health publication through the provider graph on the UI thread: the
// merge, the adult filter and the quality filter over 50,000 visible rows
// with a health record for every address, then the summaries.
#include "data/channels/generated_rows.h"
#include "domain/graph/channel_providers.h"
#include "domain/graph/health_throttle.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

using namespace solvane;

namespace {

struct Graph {
  QTemporaryDir dir;
  std::shared_ptr<const HealthByUrl> health[2];
  QSet<QString> changed;  // the addresses whose records differ between the two
  std::optional<StreamSink<HealthPublication>> sink;
  std::unique_ptr<ProviderScope> scope;
  std::size_t rows = 0;
};

Graph &graph() {
  static Graph *instance = [] {
    auto *g = new Graph;
    bench::GeneratedRows generated = bench::generateRowsWithHealth(50000);
    std::vector<Channel> rows = std::move(generated.rows);
    g->rows = rows.size();
    g->health[0] = std::make_shared<const HealthByUrl>(std::move(generated.health));
    g->health[1] = std::make_shared<const HealthByUrl>(std::move(generated.nextHealth));
    for (auto it = g->health[0]->cbegin(); it != g->health[0]->cend(); ++it) {
      if (g->health[1]->value(it.key()) != *it) g->changed.insert(it.key());
    }
    for (auto it = g->health[1]->cbegin(); it != g->health[1]->cend(); ++it) {
      if (!g->health[0]->contains(it.key())) g->changed.insert(it.key());
    }

    // Source 3 is the adult section's; hide-adult and the quality filter on.
    std::vector<Source> sources(3);
    for (int i = 0; i < 3; ++i) sources[i].id = i + 1;
    sources[2].catalogId = QStringLiteral("user-adult");
    auto prefs = PreferenceStore::load(g->dir.filePath(QStringLiteral("preferences.json")));
    prefs->setInt(QStringLiteral("minQualityHeight"), 720).waitForFinished();
    g->scope = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(prefs),
        sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::move(sources))),
        _rawChannelsProvider.overrideWithValue(AsyncValue<std::vector<Channel>>::data(std::move(rows))),
        healthProvider.overrideWith([g](Ref &, StreamSink<HealthPublication> sink) { g->sink = sink; }),
    });
    g->scope->read(channelsProvider);
    g->sink->data(HealthPublication::whole(g->health[0]));
    g->scope->flush();
    // A large row list is merged on the worker pool; the classifier's
    // verdicts are memoised from its completion on.
    while (!g->scope->read(channelsProvider).hasValue()) {
      QCoreApplication::processEvents();
      g->scope->flush();
      QThread::usleep(200);
    }
    return g;
  }();
  return *instance;
}

// The end of the event-loop turn in which the map arrived, with the
// addresses that changed since the other map.
void publish(Graph &g, int round) {
  HealthPublication p;
  p.byUrl = g.health[round % 2];
  p.changes.all = false;
  p.changes.since = g.health[(round + 1) % 2];
  p.changes.urls = g.changed;
  g.sink->data(std::move(p));
  g.scope->flush();
}

void BM_HealthPublication(benchmark::State &state) {
  Graph &g = graph();
  int round = 0;
  std::size_t visible = 0;
  for (auto _ : state) {
    publish(g, ++round);
    visible = g.scope->read(channelsProvider)->size();
    benchmark::DoNotOptimize(visible);
  }
  state.counters["rows"] = double(g.rows);
  state.counters["visible"] = double(visible);
}

// The same with the three summaries that the screens watch.
void BM_HealthPublicationWithSummaries(benchmark::State &state) {
  Graph &g = graph();
  int round = 0;
  for (auto _ : state) {
    publish(g, ++round);
    benchmark::DoNotOptimize(g.scope->read(channelsProvider)->size());
    benchmark::DoNotOptimize(g.scope->read(hiddenChannelsProvider)->size());
    benchmark::DoNotOptimize(g.scope->read(uncheckedCountProvider));
    benchmark::DoNotOptimize(g.scope->read(sourceHealthProvider)->size());
  }
}

// The health throttle taking a list of 50,000 rows from the database's
// watch, one row in twenty changed since the list before (whose unchanged
// rows it shares, as the watch's reads do): the map it makes and the changed
// addresses it notes. The baseline makes the map alone.
void BM_HealthThrottleOffer(benchmark::State &state) {
  bench::GeneratedRows generated = bench::generateRowsWithHealth(50000);
  std::shared_ptr<const std::vector<HealthRecord>> lists[2];
  {
    std::vector<HealthRecord> first;
    for (auto it = generated.health.cbegin(); it != generated.health.cend(); ++it)
      first.push_back(it.record());
    std::vector<HealthRecord> second = first;
    for (HealthRecord &row : second) {
      const StreamHealthData next = generated.nextHealth.value(row->url);
      if (next != *row) {
        StreamHealthData changed = next;
        changed.url = row->url;
        row = std::make_shared<const StreamHealthData>(std::move(changed));
      }
    }
    lists[0] = std::make_shared<const std::vector<HealthRecord>>(std::move(first));
    lists[1] = std::make_shared<const std::vector<HealthRecord>>(std::move(second));
  }
  std::size_t published = 0;
  HealthThrottle throttle(
      ThrottleClock::system(), [] { return false; },
      [&published](const std::shared_ptr<const HealthPublication> &) { ++published; });
  throttle.offer(lists[0]);
  std::shared_ptr<const HealthByUrl> bareMap;  // the baseline's, replaced as the throttle's is
  double ours = 0;
  double bare = 0;
  int round = 0;
  for (auto _ : state) {
    const auto &rows = lists[++round % 2];
    const auto timeOurs = [&] {
      const auto start = std::chrono::steady_clock::now();
      throttle.offer(rows);  // held by the timer: the map and its changes only
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(s);
      ours += s;
    };
    const auto timeBare = [&] {
      const auto start = std::chrono::steady_clock::now();
      auto map = std::make_shared<HealthByUrl>();
      map->reserve(static_cast<qsizetype>(rows->size()));
      for (const HealthRecord &row : *rows) map->insert(row->url, row);
      bareMap = std::move(map);
      bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (round % 4 < 2) {  // each side first once per list
      timeOurs();
      timeBare();
    } else {
      timeBare();
      timeOurs();
    }
  }
  state.counters["published"] = double(published);
  state.counters["vs_baseline"] = bare > 0 ? ours / bare : 0;
}

}  // namespace

BENCHMARK(BM_HealthThrottleOffer)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_HealthPublication)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HealthPublicationWithSummaries)->Unit(benchmark::kMillisecond);

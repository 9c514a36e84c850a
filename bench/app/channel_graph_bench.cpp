// One health publication through the provider graph on the UI thread: the
// merge, the adult filter and the quality filter over 50,000 visible rows
// with a health record for every address, then the summaries.
#include "data/channels/generated_rows.h"
#include "domain/graph/channel_providers.h"
#include "domain/graph/roots.h"
#include "domain/settings/preference_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_HealthPublication)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HealthPublicationWithSummaries)->Unit(benchmark::kMillisecond);

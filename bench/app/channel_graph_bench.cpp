// One health publication through the provider graph on the UI thread: the
// merge, the adult filter and the quality filter over 50,000 visible rows
// with a health record for every address, then the summaries.
#include "app/state/channel_providers.h"
#include "app/state/preference_store.h"
#include "app/state/roots.h"
#include "data/m3u/m3u_parser.h"
#include "data/m3u/playlist_gen.h"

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
  std::optional<StreamSink<HealthByUrl>> sink;
  std::unique_ptr<ProviderScope> scope;
  std::size_t rows = 0;
};

Graph &graph() {
  static Graph *instance = [] {
    auto *g = new Graph;
    std::vector<Channel> rows;
    HealthByUrl health;
    const M3uPlaylist playlist = parseM3uBytes(bench::generatePlaylist(50000, 280, 11));
    bench::Rng rng(3);
    static const char *const codes[] = {"ok", "ok", "ok", "slow", "dead", "geo_blocked", "unknown"};
    std::int64_t id = 0;
    for (const M3uEntry &e : playlist.entries) {
      Channel c;
      c.id = ++id;
      c.sourceId = 1 + id % 3;
      c.position = id;
      c.name = e.name().toString();
      c.url = e.url().toString();
      c.tvgId = (id % 5 == 0) ? std::nullopt : ownedText(e.tvgId());
      c.tvgName = ownedText(e.tvgName());
      c.logo = ownedText(e.logo());
      c.groupTitle = e.groupTitle;
      c.country = e.country;
      rows.push_back(std::move(c));
      StreamHealthData h;
      h.url = e.url().toString();
      h.status = QString::fromLatin1(codes[rng.below(7)]);
      if (rng.below(4) != 0) {
        h.height = std::int64_t(360 * (1 + rng.below(6)));
        h.responseMs = std::int64_t(rng.below(8000));
      }
      health.insert(h.url, h);
    }
    g->rows = rows.size();
    HealthByUrl next = health;
    int n = 0;
    for (auto rec = next.begin(); rec != next.end(); ++rec, ++n) {
      if (n % 20 == 0)
        rec->status = rec->status == QStringLiteral("ok") ? QStringLiteral("dead") : QStringLiteral("ok");
    }
    g->health[0] = std::make_shared<const HealthByUrl>(std::move(health));
    g->health[1] = std::make_shared<const HealthByUrl>(std::move(next));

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
        healthProvider.overrideWith([g](Ref &, StreamSink<HealthByUrl> sink) { g->sink = sink; }),
    });
    g->scope->read(channelsProvider);
    g->sink->data(g->health[0]);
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

// The end of the event-loop turn in which the map arrived.
void publish(Graph &g, int round) {
  g.sink->data(g.health[round % 2]);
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

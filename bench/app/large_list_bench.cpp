// A provider list of 200,000 channels on the user-interface thread: the
// first search after a merge, a search keystroke, and a new row list (a
// refresh) going through the merge, the filters and the group counts to the
// channel grid's model. The merge of a new row list runs on the worker pool;
// only the time the user-interface thread spends counts.
#include "components/channel_grid_model.h"
#include "data/m3u/m3u_parser.h"
#include "data/m3u/playlist_gen.h"
#include "domain/channels/channel_filter.h"
#include "domain/graph/channel_providers.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

using namespace solvane;

namespace {

constexpr int kEntries = 200000;

struct Graph {
  QTemporaryDir dir;
  std::shared_ptr<const std::vector<Channel>> rows[2];  // the same list, new row ids
  std::optional<StreamSink<std::vector<Channel>>> rawSink;
  std::optional<StreamSink<HealthPublication>> healthSink;
  std::unique_ptr<ProviderScope> scope;
  ChannelGridModel model;
  int round = 0;
};

Graph &graph() {
  static Graph *instance = [] {
    auto *g = new Graph;
    const M3uPlaylist playlist = parseM3uBytes(bench::generatePlaylist(kEntries, 300, 21));
    std::vector<Channel> rows;
    rows.reserve(playlist.entries.size());
    HealthByUrl health;
    bench::Rng rng(5);
    static const char *const codes[] = {"ok", "ok", "ok", "slow", "dead", "unknown"};
    std::int64_t id = 0;
    for (const M3uEntry &e : playlist.entries) {
      Channel c;
      c.id = ++id;
      c.sourceId = 1;
      c.position = id;
      c.setName(e.name().toString());
      c.setUrl(e.url().toString());
      // One channel per entry: 200,000 merged channels.
      c.setTvgId(QStringLiteral("%1.e%2").arg(e.tvgId() ? e.tvgId()->toString() : u"ch"_qs).arg(id));
      c.setTvgName(ownedText(e.tvgName()));
      c.setLogo(ownedText(e.logo()));
      c.groupTitle = e.groupTitle;
      c.country = e.country;
      rows.push_back(std::move(c));
      if (rng.below(2) == 0) {
        StreamHealthData h;
        h.url = e.url().toString();
        h.status = QString::fromLatin1(codes[rng.below(6)]);
        h.height = std::int64_t(360 * (1 + rng.below(6)));
        health.insert(h.url, h);
      }
    }
    std::vector<Channel> renumbered = rows;
    for (Channel &c : renumbered) c.id += kEntries;
    g->rows[0] = std::make_shared<const std::vector<Channel>>(std::move(rows));
    g->rows[1] = std::make_shared<const std::vector<Channel>>(std::move(renumbered));

    std::vector<Source> sources(1);
    sources[0].id = 1;
    // Every channel with a working or unchecked link is shown.
    auto prefs = PreferenceStore::load(g->dir.filePath(QStringLiteral("preferences.json")));
    prefs->setBool(QString::fromLatin1(prefkeys::kQualityOnly), false).waitForFinished();
    g->scope = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(prefs),
        sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::move(sources))),
        _rawChannelsProvider.overrideWith(
            [g](Ref &, StreamSink<std::vector<Channel>> sink) { g->rawSink = sink; }),
        healthProvider.overrideWith([g](Ref &, StreamSink<HealthPublication> sink) { g->healthSink = sink; }),
    });
    g->scope->read(filteredChannelsProvider);
    g->healthSink->data(HealthPublication::whole(std::make_shared<const HealthByUrl>(std::move(health))));
    g->rawSink->data(g->rows[0]);
    g->scope->flush();
    while (!g->scope->read(mergedChannelsProvider).hasValue()) {
      QCoreApplication::processEvents();
      g->scope->flush();
      QThread::usleep(200);
    }
    return g;
  }();
  return *instance;
}

// What the screens do once per change: the channels tab's filtered list and
// group counts, the sources tab's link counts and the check screens' hidden
// and unchecked channels, then the grid's model.
void show(Graph &g) {
  const auto filtered = g.scope->read(filteredChannelsProvider);
  benchmark::DoNotOptimize(g.scope->read(groupsProvider)->size());
  benchmark::DoNotOptimize(g.scope->read(uncheckedCountProvider));
  benchmark::DoNotOptimize(g.scope->read(hiddenChannelsProvider)->size());
  benchmark::DoNotOptimize(g.scope->read(sourceHealthProvider)->size());
  g.model.showChannels(filtered, {});
}

void search(Graph &g, const QString &text) {
  g.scope->notifier(searchQueryProvider).set(text);
  g.scope->flush();
  show(g);
}

// Seconds the user-interface thread spends on a new row list: publishing it
// (the last list stays shown), then the queued completion of the merge and
// the new list's way to the model, freeing the last list included. The waits
// between polls do not count.
double publishNewRows(Graph &g) {
  using Clock = std::chrono::steady_clock;
  // Not an owner: whoever lets the last list go pays for freeing it.
  const std::weak_ptr<const MergedChannelList> before = g.scope->read(mergedChannelsProvider).value();
  auto start = Clock::now();
  g.rawSink->data(g.rows[++g.round % 2]);
  g.scope->flush();
  show(g);
  std::chrono::duration<double> busy = Clock::now() - start;
  for (;;) {
    // Each poll costs the thread an event-loop pass the program would not
    // make (it is woken once, by the merge's completion): few of them.
    QThread::usleep(2000);
    start = Clock::now();
    QCoreApplication::processEvents();
    g.scope->flush();
    const auto merged = g.scope->read(mergedChannelsProvider);
    const bool done = merged.hasValue() && (before.expired() || merged.value() != before.lock());
    if (done) show(g);
    busy += Clock::now() - start;
    if (done) return busy.count();
  }
}

void BM_LargeList_FirstSearchAfterMerge(benchmark::State &state) {
  Graph &g = graph();
  for (auto _ : state) {
    state.PauseTiming();
    search(g, QString());
    publishNewRows(g);
    state.ResumeTiming();
    search(g, QStringLiteral("n"));
  }
  state.counters["channels"] = double(g.scope->read(channelsProvider)->size());
  state.counters["shown"] = double(g.model.rowCount());
}

// Typing "nova one 1" letter by letter; each iteration is one keystroke.
void BM_LargeList_SearchKeystroke(benchmark::State &state) {
  Graph &g = graph();
  const QString typed = QStringLiteral("nova one 1");
  qsizetype n = 1;
  search(g, typed.left(n));
  for (auto _ : state) {
    n = n % typed.size() + 1;
    search(g, typed.left(n));
  }
}

// A refresh's new row list through the whole graph to the grid's model.
void BM_LargeList_Publication(benchmark::State &state) {
  Graph &g = graph();
  search(g, QString());
  for (auto _ : state) state.SetIterationTime(publishNewRows(g));
  state.counters["shown"] = double(g.model.rowCount());
}

}  // namespace

BENCHMARK(BM_LargeList_FirstSearchAfterMerge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeList_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeList_Publication)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

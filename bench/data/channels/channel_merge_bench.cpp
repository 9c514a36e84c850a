#include "data/channels/channel_merge.h"
#include "data/m3u/content_filter.h"
#include "data/m3u/m3u_parser.h"
#include "data/m3u/playlist_gen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

using namespace solvane;

namespace {

struct Fixture {
  std::vector<Channel> rows;
  std::vector<ChannelRef> refs;
  std::shared_ptr<const HealthByUrl> health;
  // The next publication: the same map with one record in twenty changed.
  std::shared_ptr<const HealthByUrl> nextHealth;
  double coldMs = 0;  // the first merge of these rows, name keys not yet memoised
  std::shared_ptr<MergeCache> cache = std::make_shared<MergeCache>();
};

// Channel rows of a generated playlist, with a health record for every address.
const Fixture &fixtureOf(int count) {
  static std::map<int, Fixture> fixtures;
  auto it = fixtures.find(count);
  if (it != fixtures.end()) return it->second;
  Fixture f;
  HealthByUrl health;
  const M3uPlaylist playlist = parseM3uBytes(bench::generatePlaylist(count, 280, 11));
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
    c.tvgId = (id % 5 == 0) ? std::nullopt : ownedText(e.tvgId());  // a share without ids merge by name
    c.tvgName = ownedText(e.tvgName());
    c.logo = ownedText(e.logo());
    c.groupTitle = e.groupTitle;
    c.country = e.country;
    c.userAgent = e.userAgent;
    f.rows.push_back(std::move(c));

    StreamHealthData h;
    h.url = e.url().toString();
    h.status = QString::fromLatin1(codes[rng.below(7)]);
    if (rng.below(4) != 0) {
      h.height = std::int64_t(360 * (1 + rng.below(6)));
      h.responseMs = std::int64_t(rng.below(8000));
    }
    h.checkedAt = QDateTime::fromSecsSinceEpoch(1700000000 + id, Qt::UTC);
    health.insert(h.url, h);
  }
  f.refs = channelRefs(std::make_shared<const std::vector<Channel>>(f.rows));
  HealthByUrl next = health;
  int n = 0;
  for (auto rec = next.begin(); rec != next.end(); ++rec, ++n) {
    if (n % 20 == 0) {
      rec->status = rec->status == u"ok"_qs ? u"dead"_qs : u"ok"_qs;
      rec->checkedAt = rec->checkedAt.addSecs(600);
    }
  }
  f.health = std::make_shared<const HealthByUrl>(std::move(health));
  f.nextHealth = std::make_shared<const HealthByUrl>(std::move(next));
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(mergeChannels(f.refs, f.health, *f.cache).size());
  f.coldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return fixtures.emplace(count, std::move(f)).first->second;
}

// Runs at every health publication on the UI thread: the same rows, a new
// health map in which a share of the records changed. The memo maps are warm
// after the first call, as they are in the running program.
void BM_MergeChannels(benchmark::State &state) {
  const Fixture &f = fixtureOf(int(state.range(0)));
  std::size_t channels = mergeChannels(f.refs, f.health, *f.cache).size();
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const MergedChannelList merged = mergeChannels(f.refs, flip ? f.nextHealth : f.health, *f.cache);
    channels = merged.size();
    benchmark::DoNotOptimize(channels);
  }
  state.counters["rows"] = double(f.rows.size());
  state.counters["channels"] = double(channels);
  state.counters["cold_ms"] = f.coldMs;
}

// A refresh delivered new rows: the grouping is made again (memo maps warm).
void BM_MergeChannelsNewRows(benchmark::State &state) {
  const Fixture &f = fixtureOf(int(state.range(0)));
  mergeChannels(f.refs, f.health, *f.cache);
  std::vector<ChannelRef> copies[2];
  for (auto &c : copies) c = channelRefs(std::make_shared<const std::vector<Channel>>(f.rows));
  int round = 0;
  for (auto _ : state) {
    const MergedChannelList merged = mergeChannels(copies[++round % 2], f.health, *f.cache);
    benchmark::DoNotOptimize(merged.size());
  }
}

void BM_KeepQualityLinks(benchmark::State &state) {
  const Fixture &f = fixtureOf(int(state.range(0)));
  const MergedChannelList merged = mergeChannels(f.refs, f.health);
  const QualityRules rules{720, 3000};
  for (auto _ : state) {
    std::size_t kept = 0;
    for (const MergedChannelPtr &c : merged) kept += keepQualityLinks(c, rules) ? 1 : 0;
    benchmark::DoNotOptimize(kept);
  }
}

void BM_IsAdultChannel(benchmark::State &state) {
  const Fixture &f = fixtureOf(50000);
  isAdultChannel(std::nullopt, u"warm-up"_qs, std::nullopt, std::nullopt);
  for (auto _ : state) {
    int adult = 0;
    for (const Channel &c : f.rows) adult += isAdultChannel(c.groupTitle, c.name, c.tvgId, c.tvgName) ? 1 : 0;
    benchmark::DoNotOptimize(adult);
  }
  state.counters["names"] = double(f.rows.size());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(f.rows.size()));
}

}  // namespace

BENCHMARK(BM_MergeChannels)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeChannelsNewRows)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepQualityLinks)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsAdultChannel)->Unit(benchmark::kMillisecond);

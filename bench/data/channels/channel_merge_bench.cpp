#include "data/channels/channel_merge.h"
#include "data/channels/generated_rows.h"
#include "data/db/app_database.h"
#include "data/m3u/content_filter.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <stdexcept>

using namespace solvane;

namespace {

struct HealthMaps {
  std::shared_ptr<const HealthByUrl> first;
  std::shared_ptr<const HealthByUrl> next;  // one record in twenty changed
};

std::vector<StreamHealthCompanion> companionsOf(const HealthByUrl &map, const HealthByUrl *unlike = nullptr) {
  std::vector<StreamHealthCompanion> out;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const StreamHealthData &h = it.value();
    if (unlike && unlike->value(it.key()) == h) continue;
    out.push_back(StreamHealthCompanion::insert(h.url, h.status, h.checkedAt, h.responseMs, h.width, h.height,
                                                h.bandwidth));
  }
  return out;
}

// The maps of two publications as the program makes them: the stored health
// rows as the database's watch reads them, each list made a map by address
// as the health throttle does.
HealthMaps readFromDatabase(const HealthByUrl &first, const HealthByUrl &next) {
  QTemporaryDir dir;
  AppDatabase db(QDir(dir.path()).filePath(QStringLiteral("health.sqlite")));
  test::await(db.saveHealth(companionsOf(first)), std::chrono::minutes(2));
  std::vector<std::shared_ptr<const HealthByUrl>> maps;
  auto watch = db.watchHealth();
  watch->onData([&maps](const std::shared_ptr<const HealthRows> &rows) {
    auto map = std::make_shared<HealthByUrl>();
    map->reserve(static_cast<qsizetype>(rows->size()));
    for (const auto &row : *rows) map->insert(row->url, row);
    maps.push_back(std::move(map));
  });
  if (!test::waitUntil([&] { return maps.size() == 1; }, std::chrono::minutes(2)))
    throw std::runtime_error("no health rows read");
  test::await(db.saveHealth(companionsOf(next, &first)), std::chrono::minutes(2));
  if (!test::waitUntil([&] { return maps.size() == 2; }, std::chrono::minutes(2)))
    throw std::runtime_error("no changed health rows read");
  return {maps[0], maps[1]};
}

// The addresses whose record differs between the two maps.
QSet<QString> changedUrls(const HealthByUrl &a, const HealthByUrl &b) {
  QSet<QString> urls;
  for (auto it = a.cbegin(); it != a.cend(); ++it) {
    const auto other = b.constFind(it.key());
    if (other == b.cend() || !(*other == *it)) urls.insert(it.key());
  }
  for (auto it = b.cbegin(); it != b.cend(); ++it) {
    if (!a.contains(it.key())) urls.insert(it.key());
  }
  return urls;
}

struct Fixture {
  std::vector<Channel> rows;
  std::vector<ChannelRef> refs;
  std::shared_ptr<const HealthByUrl> health;
  // The next publication: the same map with one record in twenty changed.
  std::shared_ptr<const HealthByUrl> nextHealth;
  HealthMaps read;        // both as read from the database
  QSet<QString> changed;  // between the two
  // The baseline's: the same rows and maps in objects of their own, so that
  // neither merge finds the other's data in the processor's caches.
  std::vector<ChannelRef> baselineRefs;
  HealthMaps baselineRead;
  double coldMs = 0;  // the first merge of these rows, name keys not yet memoised
  std::shared_ptr<MergeCache> cache = std::make_shared<MergeCache>();
  // Of the health publications: merged only with maps read from the database
  // (the generated maps hold UTC times, and comparing one with a local time
  // costs a time-zone conversion).
  std::shared_ptr<MergeCache> readCache = std::make_shared<MergeCache>();
  std::shared_ptr<MergeCache> baselineCache = std::make_shared<MergeCache>();
};

const Fixture &fixtureOf(int count) {
  static std::map<int, Fixture> fixtures;
  auto it = fixtures.find(count);
  if (it != fixtures.end()) return it->second;
  Fixture f;
  bench::GeneratedRows generated = bench::generateRowsWithHealth(count);
  f.rows = std::move(generated.rows);
  f.refs = channelRefs(std::make_shared<const std::vector<Channel>>(f.rows));
  f.health = std::make_shared<const HealthByUrl>(std::move(generated.health));
  f.nextHealth = std::make_shared<const HealthByUrl>(std::move(generated.nextHealth));
  f.read = readFromDatabase(*f.health, *f.nextHealth);
  f.changed = changedUrls(*f.read.first, *f.read.next);
  f.baselineRead = readFromDatabase(*f.health, *f.nextHealth);
  f.baselineRefs =
      channelRefs(std::make_shared<const std::vector<Channel>>(bench::generateRowsWithHealth(count).rows));
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(mergeChannels(f.refs, f.health, *f.cache).size());
  f.coldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return fixtures.emplace(count, std::move(f)).first->second;
}

// Runs at every health publication on the UI thread: the same rows, a new
// health map as read from the database in which a share of the records
// changed, with the addresses that changed. The memo maps are warm after the
// first call, as they are in the running program. The baseline is the full
// merge: the same maps without being told what changed, so it looks at
// every record.
void BM_MergeChannels(benchmark::State &state) {
  const Fixture &f = fixtureOf(int(state.range(0)));
  std::size_t channels = mergeChannels(f.refs, f.read.first, *f.readCache).size();
  mergeChannels(f.baselineRefs, f.baselineRead.first, *f.baselineCache);
  // Each side's last list stays published until the next one replaces it,
  // and is then let go on the discard thread, as in the program.
  std::shared_ptr<const MergedChannelList> oursShown;
  std::shared_ptr<const MergedChannelList> bareShown;
  bool flip = false;
  double ours = 0;
  double bare = 0;
  const auto timeOurs = [&] {
    HealthChanges changes;
    changes.all = false;
    changes.since = flip ? f.read.first : f.read.next;
    changes.urls = f.changed;
    QElapsedTimer t;
    t.start();
    oursShown =
        shareChannelList(mergeChannels(f.refs, flip ? f.read.next : f.read.first, changes, *f.readCache));
    channels = oursShown->size();
    benchmark::DoNotOptimize(channels);
    const double s = double(t.nsecsElapsed()) / 1e9;
    state.SetIterationTime(s);
    ours += s;
  };
  const auto timeBare = [&] {
    QElapsedTimer b;
    b.start();
    bareShown = shareChannelList(
        mergeChannels(f.baselineRefs, flip ? f.baselineRead.next : f.baselineRead.first, *f.baselineCache));
    benchmark::DoNotOptimize(bareShown->size());
    bare += double(b.nsecsElapsed()) / 1e9;
  };
  // Every merge meets the other map than its last one; the side that goes
  // first alternates.
  bool oursFirst = true;
  for (auto _ : state) {
    flip = !flip;
    if (oursFirst) {
      timeOurs();
      timeBare();
    } else {
      timeBare();
      timeOurs();
    }
    oursFirst = !oursFirst;
  }
  state.counters["rows"] = double(f.rows.size());
  state.counters["channels"] = double(channels);
  state.counters["changed"] = double(f.changed.size());
  state.counters["cold_ms"] = f.coldMs;
  state.counters["full_ms"] = state.iterations() > 0 ? bare * 1e3 / double(state.iterations()) : 0;
  state.counters["vs_baseline"] = bare > 0 ? ours / bare : 0;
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
    for (const Channel &c : f.rows) {
      adult += isAdultChannel(c.groupTitle, c.name().toString(), ownedText(c.tvgId()), ownedText(c.tvgName()))
                   ? 1
                   : 0;
    }
    benchmark::DoNotOptimize(adult);
  }
  state.counters["names"] = double(f.rows.size());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(f.rows.size()));
}

}  // namespace

BENCHMARK(BM_MergeChannels)->Arg(50000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeChannelsNewRows)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepQualityLinks)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsAdultChannel)->Unit(benchmark::kMillisecond);

// Peak resident memory of a start with a large tagged playlist (tvg-id,
// tvg-name, logo, group and country on every entry), the channels tab open:
// the first start refreshes the source into an empty database, a warm start
// reads the stored rows. Each start runs in a fresh process of this binary,
// so the figures are the whole program's, as VmHWM reports them. Both starts
// end the way a start without network does: another source's failed refresh
// is stamped on its row, which announces the sources table.
#include "components/channel_grid_model.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "data/sources/source_repository.h"
#include "domain/channels/channel_filter.h"
#include "domain/graph/channel_providers.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/root_scope.h"
#include "support/large_list.h"
#include "support/peak_memory.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace solvane;

namespace {

constexpr const char *kChildVariable = "SOLVANE_START_MEMORY_CHILD";

// Turns the event loop and the provider graph until the channels tab shows a
// merge of the latest row list of `rows` rows.
void waitShown(ProviderScope &scope, ChannelGridModel &model, std::size_t rows) {
  const bool shown = test::waitUntil(
      [&] {
        scope.flush();
        const auto filtered = scope.read(filteredChannelsProvider);
        benchmark::DoNotOptimize(scope.read(groupsProvider)->size());
        model.showChannels(filtered, {});
        return bench::mergedFromLatestRows(scope, rows);
      },
      std::chrono::minutes(5));
  if (!shown) throw std::runtime_error("the channels were not shown");
}

// One start in this process; writes "<peak KiB> <resident KiB>" to `out`.
void runStart(bool first, int rows, const QString &dir, const QString &out) {
  paths::overrideAppSupportDir(dir);
  auto db = std::make_shared<AppDatabase>(QDir(dir).filePath(QStringLiteral("tovin.sqlite")));
  auto prefs = PreferenceStore::load(QDir(dir).filePath(QStringLiteral("preferences.json")));
  auto scope = createRootScope(db, prefs, false);
  ChannelGridModel model;
  std::int64_t other = 0;
  if (first) {
    waitShown(*scope, model, 0);
    const auto repository = scope->read(sourceRepositoryProvider);
    other = test::await(
        repository->addUrlSource(QStringLiteral("Offline"), QStringLiteral("http://127.0.0.1:9/list.m3u")));
    const std::int64_t id = test::await(
        repository->addFileSource(bench::taggedPlaylist(rows, "https://"), QStringLiteral("Large")));
    test::await(repository->refresh(id), std::chrono::minutes(5));
  } else {
    for (const Source &s : test::await(db->allSources())) {
      if (s.channelCount == 0) other = s.id;
    }
  }
  waitShown(*scope, model, std::size_t(rows));
  SourcesCompanion stamp;
  stamp.lastError = OptText(QStringLiteral("network"));
  test::await(db->updateSource(other, stamp));
  // Behind the watches' re-reads that the stamp queued.
  test::await(db->allSources());
  QCoreApplication::processEvents();
  waitShown(*scope, model, std::size_t(rows));
  QFile file(out);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the figures");
  file.write(QByteArray::number(qlonglong(bench::statusKb("VmHWM:"))) + ' ' +
             QByteArray::number(qlonglong(bench::statusKb("VmRSS:"))));
}

void BM_StartChild(benchmark::State &state) {
  const QStringList startArgs = QString::fromLocal8Bit(std::getenv(kChildVariable)).split(u'|');
  for (auto _ : state) {
    try {
      runStart(startArgs.value(0) == u"first", startArgs.value(1).toInt(), startArgs.value(2),
               startArgs.value(3));
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
    }
  }
}

// Registered only in the child process that one start runs in, which limits
// its heaps as the program does before any thread starts.
const bool kChildRegistered = [] {
  if (std::getenv(kChildVariable)) {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
    benchmark::RegisterBenchmark("BM_StartChild", BM_StartChild)->Iterations(1);
  }
  return true;
}();

// Runs one start in a child process; false when it failed.
bool startInChild(benchmark::State &state, bool first, int rows, const QString &dir) {
  const QString out = QDir(dir).filePath(first ? QStringLiteral("first.txt") : QStringLiteral("warm.txt"));
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildVariable),
             QStringLiteral("%1|%2|%3|%4").arg(first ? u"first"_qs : u"warm"_qs).arg(rows).arg(dir, out));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--benchmark_filter=^BM_StartChild/")});
  if (!child.waitForFinished(10 * 60 * 1000) || child.exitCode() != 0) {
    state.SkipWithError("the start failed");
    return false;
  }
  QFile file(out);
  const QList<QByteArray> figures =
      file.open(QIODevice::ReadOnly) ? file.readAll().split(' ') : QList<QByteArray>{};
  if (figures.size() != 2) {
    state.SkipWithError("the start gave no figures");
    return false;
  }
  state.counters["peak_MiB"] = figures[0].toDouble() / 1024.0;
  state.counters["settled_MiB"] = figures[1].toDouble() / 1024.0;
  state.counters["rows"] = rows;
  return true;
}

void BM_FirstStartPeakMemory(benchmark::State &state) {
  for (auto _ : state) {
    QTemporaryDir dir;
    startInChild(state, true, int(state.range(0)), dir.path());
  }
}

void BM_WarmStartPeakMemory(benchmark::State &state) {
  for (auto _ : state) {
    QTemporaryDir dir;
    // The stored database of a first start, then the start that reads it.
    if (!startInChild(state, true, int(state.range(0)), dir.path())) break;
    startInChild(state, false, int(state.range(0)), dir.path());
  }
}

}  // namespace

BENCHMARK(BM_FirstStartPeakMemory)->Arg(50000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WarmStartPeakMemory)->Arg(50000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1);

// Restoring a backup into a fresh database file: 2,000 sources and 20,000
// favourites; and the resident memory that restoring a file of about 200 MB
// takes (peak_MB: the highest resident set during the restore above what the
// process held before the file's bytes were made, so the bytes count).
//
// The large file has 1.5 million favourites with SOLVANE_BENCH_FULL=1 and
// 100,000 otherwise, so the CTest run stays short.

#include "data/db/app_database.h"
#include "domain/backup/backup.h"
#include "domain/roots/preference_store.h"
#include "support/peak_memory.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace solvane {
namespace {

// A backup text as buildBackup lays it out, written without a JSON tree.
QByteArray backupText(int sources, int favorites, int matches) {
  std::string s =
      "{\n  \"format\": \"tovin-backup\",\n  \"version\": 1,\n"
      "  \"createdAt\": \"2025-03-05T09:07:03.042\",\n  \"sources\": [\n";
  for (int i = 0; i < sources; ++i) {
    s += "    {\n      \"name\": \"Provider list " + std::to_string(i) +
         "\",\n      \"url\": \"http://provider.example:8080/get.php?username=user&password=pass&list=" +
         std::to_string(i) + "\",\n      \"enabled\": true,\n      \"refreshHours\": 24\n    }";
    s += i + 1 < sources ? ",\n" : "\n";
  }
  s += "  ],\n  \"library\": {\n    \"iptvorg-cat-news\": false\n  },\n  \"adultSources\": [],\n"
       "  \"favorites\": [\n";
  for (int i = 0; i < favorites; ++i) {
    s += "    {\n      \"key\": \"u:http://provider.example:8080/live/" + std::to_string(i) +
         ".ts\",\n      \"name\": \"Favourite channel " + std::to_string(i) + " HD\"\n    }";
    s += i + 1 < favorites ? ",\n" : "\n";
  }
  s += "  ],\n  \"epgMatches\": {\n";
  for (int i = 0; i < matches; ++i) {
    s += "    \"u:http://provider.example:8080/live/" + std::to_string(i) + ".ts\": \"channel" +
         std::to_string(i) + ".example\"";
    s += i + 1 < matches ? ",\n" : "\n";
  }
  s += "  },\n  \"settings\": {\n    \"locale\": \"he\",\n    \"scanConcurrency\": 32,\n"
       "    \"epgManualUrls\": [\"https://guide.example/all.xml.gz\"]\n  }\n}";
  return QByteArray::fromStdString(s);
}

struct Profile {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db =
      std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("tovin.sqlite")));
  std::shared_ptr<PreferenceStore> prefs = PreferenceStore::load(dir.filePath(QStringLiteral("prefs.json")));
  Profile() { (void)test::await(db->allSources()); }  // opened and created before the clock runs
};

void BM_Restore2000Sources20000Favourites(benchmark::State &state) {
  const QByteArray text = backupText(2000, 20000, 2000);
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<Profile>();
    state.ResumeTiming();
    const auto result = test::await(restoreBackup(text, *p->db, *p->prefs));
    state.PauseTiming();
    if (!result || result->sourcesAdded != 2000 || result->favorites != 20000)
      state.SkipWithError("wrong counts");
    p->prefs->waitForWrites();
    p.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_Restore2000Sources20000Favourites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestorePeakMemoryOfALargeFile(benchmark::State &state) {
  const int favourites = qEnvironmentVariableIntValue("SOLVANE_BENCH_FULL") == 1 ? 1'500'000 : 100'000;
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<Profile>();
    const std::int64_t before = bench::statusKb("VmRSS:");
    QByteArray text = backupText(2000, favourites, favourites / 15);
    const double fileMb = static_cast<double>(text.size()) / 1e6;
    bench::resetPeak();
    state.ResumeTiming();
    const auto result =
        test::await(restoreBackup(std::move(text), *p->db, *p->prefs), std::chrono::minutes(5));
    state.PauseTiming();
    if (!result || result->favorites != favourites) state.SkipWithError("wrong counts");
    state.counters["file_MB"] = fileMb;
    state.counters["peak_MB"] = static_cast<double>(bench::statusKb("VmHWM:") - before) / 1024.0;
    p->prefs->waitForWrites();
    p.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RestorePeakMemoryOfALargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace solvane

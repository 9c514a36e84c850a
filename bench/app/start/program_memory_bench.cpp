// Peak resident memory (VmHWM) of the real program, its main window up and
// the channels tab open, with a large tagged playlist (tvg-id, tvg-name,
// logo, group and country on every entry) served from 127.0.0.1:
//   first_MiB  the first start, which refreshes the source into an empty
//              database;
//   warm_MiB   the next start, which reads the stored rows;
//   empty_MiB  a start without sources, for comparison.
// Each start is a fresh process of memory_probe with a fresh home and support
// folder, on the offscreen platform unless the caller chose one. The support
// folder also holds a source at a closed port whose refresh fails, as on a
// start without network, and preferences under which the start reaches
// nothing outside: the catalogue handled, the guide and the replacement
// search just done; and every channel shown, checked or not, so the grid
// holds the whole list. The automatic scan runs, as it does for every user,
// over stream addresses at a closed port; the figures are taken at its end.
// shown_MiB is the peak until the grid first showed the merged list, and
// scan_MiB the peak from then to the end, the scan included (on the warm
// start every link was checked by the first, so none is due).
// Sizes: 20,000 entries by default, 200,000 with SOLVANE_BENCH_FULL=1.
#include "data/db/app_database.h"
#include "data/sources/source_catalog.h"
#include "domain/health/scan_controller.h"
#include "domain/roots/preference_store.h"
#include "domain/settings/preference_keys.h"
#include "domain/settings/setting_table.h"
#include "support/http_server.h"
#include "support/large_list.h"
#include "support/wait.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

using namespace solvane;

namespace {

bool fullSize() { return qEnvironmentVariableIntValue("SOLVANE_BENCH_FULL") == 1; }

// A fresh home whose support folder holds the preferences and, unless
// `playlist` is empty, the two sources.
class Home {
 public:
  explicit Home(const QUrl &playlist) {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    const QString support = dir_.filePath(QStringLiteral("support"));
    if (!QDir().mkpath(support)) throw std::runtime_error("cannot create the support folder");
    QStringList catalog;
    for (const CatalogSource &entry : kSourceCatalog()) catalog << entry.id;
    {
      auto prefs =
          PreferenceStore::load(QDir(support).filePath(QString::fromLatin1(PreferenceStore::kFileName)));
      test::await(prefs->update({
          {QString::fromLatin1(prefkeys::kSeededCatalogIds), PreferenceValue(catalog)},
          {QString::fromLatin1(prefkeys::kLifestyleListsOn), PreferenceValue(true)},
          {QString::fromLatin1(prefkeys::kQualityOnly), PreferenceValue(false)},
          {QString::fromLatin1(prefkeys::kEpgLastRefresh),
           PreferenceValue(qint64(QDateTime::currentMSecsSinceEpoch()))},
          {QString::fromLatin1(setting::kReplacementLast.key),
           PreferenceValue(ReplacementSummary{QDateTime::currentDateTime(), 0, 0, 0}.toJson())},
      }));
      prefs->waitForWrites();
    }
    if (!playlist.isEmpty()) {
      AppDatabase db(QDir(support).filePath(QStringLiteral("tovin.sqlite")));
      test::await(
          db.addSource(SourcesCompanion::insert(QStringLiteral("Large"), OptText(playlist.toString()))));
      test::await(db.addSource(
          SourcesCompanion::insert(QStringLiteral("Offline"), OptText(u"http://127.0.0.1:9/list.m3u"_qs))));
    }
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("HOME"), dir_.path());
    env_.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env_.insert(QStringLiteral("XDG_CACHE_HOME"), dir_.filePath(QStringLiteral("cache")));
    env_.insert(QStringLiteral("SOLVANE_APP_SUPPORT_DIR"), support);
    env_.insert(QStringLiteral("SOLVANE_DOCUMENTS_DIR"), dir_.filePath(QStringLiteral("documents")));
    if (!env_.contains(QStringLiteral("QT_QPA_PLATFORM")))
      env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }

  struct Peaks {
    double shown = 0;  // when the grid first showed the list
    double scan = 0;   // from then to the end
    double end = 0;    // once the start-up job, its scan included, had ended
  };

  // One start until the grid shows `channels` channels and the scan has
  // ended; its VmHWM in MiB.
  [[nodiscard]] Peaks start(int channels) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(SOLVANE_MEMORY_PROBE), {QString::number(channels)});
    if (!p.waitForFinished(10 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      throw std::runtime_error("the program did not end cleanly (" +
                               std::string(p.exitStatus() == QProcess::CrashExit ? "crashed" : "exit code ") +
                               std::to_string(p.exitCode()) +
                               "): " + p.readAllStandardError().right(2000).toStdString());
    Peaks peaks;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
      if (line.startsWith("shown-vm-hwm ")) peaks.shown = line.mid(13).toDouble() / 1024.0;
      if (line.startsWith("scan-vm-hwm ")) peaks.scan = line.mid(12).toDouble() / 1024.0;
      if (line.startsWith("vm-hwm ")) peaks.end = line.mid(7).toDouble() / 1024.0;
    }
    if (peaks.end == 0) throw std::runtime_error("the program printed no figures");
    return peaks;
  }

 private:
  QTemporaryDir dir_;
  QProcessEnvironment env_;
};

void BM_ProgramPeakMemory(benchmark::State &state) {
  const int rows = fullSize() ? int(state.range(0)) : int(state.range(0)) / 10;
  test::HttpServer server;
  server.route("/large.m3u", {.body = bench::taggedPlaylist(rows, "http://127.0.0.1:9/")});
  try {
    for (auto _ : state) {
      const Home home(server.url(QStringLiteral("/large.m3u")));
      const Home::Peaks first = home.start(rows);
      const Home::Peaks warm = home.start(rows);
      state.counters["first_MiB"] = first.end;
      state.counters["first_shown_MiB"] = first.shown;
      state.counters["first_scan_MiB"] = first.scan;
      state.counters["warm_MiB"] = warm.end;
      state.counters["warm_shown_MiB"] = warm.shown;
      state.counters["warm_scan_MiB"] = warm.scan;
      state.counters["empty_MiB"] = Home(QUrl()).start(0).end;
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ProgramPeakMemory)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

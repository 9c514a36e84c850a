// Start to first drawn frame of the real program (its main window showing the
// root application, no sources) against a bare Qt Quick window of the same
// size, each a fresh process, alternating which runs first. The time runs
// from just before the process is started to the first frame it swaps.
// Uses the display it is given (the offscreen platform under CTest).
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <stdexcept>
#include <string>

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Seconds from the start of `program` to its first frame.
double startToFirstFrame(const QString &program, const QProcessEnvironment &env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  const long long started = monotonicNs();
  p.start(program, {});
  if (!p.waitForFinished(120'000) || p.exitCode() != 0)
    throw std::runtime_error(program.toStdString() +
                             " did not end cleanly: " + p.readAllStandardError().toStdString());
  for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
    if (line.startsWith("first-frame "))
      return static_cast<double>(line.mid(12).toLongLong() - started) / 1e9;
  }
  throw std::runtime_error(program.toStdString() + " printed no first frame");
}

void BM_StartToFirstFrame(benchmark::State &state) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("SOLVANE_APP_SUPPORT_DIR"), home.filePath(QStringLiteral("support")));
  env.insert(QStringLiteral("SOLVANE_DOCUMENTS_DIR"), home.filePath(QStringLiteral("documents")));
  const QString program = QStringLiteral(SOLVANE_PROGRAM_PROBE);
  const QString bare = QStringLiteral(SOLVANE_BARE_PROBE);
  // One start each first: the database and the file caches exist, as on any
  // start after the first.
  startToFirstFrame(program, env);
  startToFirstFrame(bare, env);
  double ours = 0;
  double baseline = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    double o = 0;
    if (oursFirst) {
      o = startToFirstFrame(program, env);
      baseline += startToFirstFrame(bare, env);
    } else {
      baseline += startToFirstFrame(bare, env);
      o = startToFirstFrame(program, env);
    }
    oursFirst = !oursFirst;
    ours += o;
    state.SetIterationTime(o);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = baseline * 1000 / n;
  state.counters["vs_baseline"] = ours / baseline;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

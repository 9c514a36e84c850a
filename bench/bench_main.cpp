/*
 * Switches Qt's standard paths to test mode before any benchmark runs, and returns 1 on an
 * argument the benchmark library does not know.
 */
#include <QCoreApplication>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include "../tests/support/local_traffic.h"

int main(int argc, char **argv) {
  QStandardPaths::setTestModeEnabled(true);
  solvane::test::keepTrafficLocal();
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

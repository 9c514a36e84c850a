/*
 * Measures playlist parsing in MB/s and sets it against a plain search for line ends in the same
 * bytes. The argument picks one of two generated playlists, which are shared by both benchmarks.
 * The parse benchmark also runs the line scan itself after its loop, so its ratio comes from one
 * run.
 */
#include "data/m3u/m3u_parser.h"
#include "data/m3u/playlist_gen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <optional>

using namespace solvane;

namespace {

// 3 MB (public index) and 60 MB (large provider playlist); made once per process.
const QByteArray &playlistOf(int entries) {
  static const QByteArray small = bench::generatePlaylist(11500, 261);
  // Filled at the first request for more than 11,500 entries, so a run of the small size never
  // pays for it.
  static QByteArray large;
  if (entries <= 11500) return small;
  if (large.isEmpty()) large = bench::generatePlaylist(200000, 300);
  return large;
}

std::size_t countLines(const QByteArray &bytes) {
  std::size_t lines = 0;
  const char *p = bytes.constData();
  const char *end = p + bytes.size();
  // Jumps from one line end to the next; with no bytes left the search finds nothing and the loop
  // ends. "a\nb" counts as 1, as text after the last line end is not counted.
  while (const void *hit = std::memchr(p, '\n', std::size_t(end - p))) {
    ++lines;
    p = static_cast<const char *>(hit) + 1;
  }
  return lines;
}

// Throughput of a plain memchr line scan of the same bytes, in MB/s.
double lineScanMBps(const QByteArray &bytes) {
  using Clock = std::chrono::steady_clock;
  std::size_t total = 0;
  // Several rounds make the measured span longer, so the clock's own grain matters less.
  const int rounds = 20;
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) total += countLines(bytes);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  benchmark::DoNotOptimize(total);
  return double(bytes.size()) * rounds / 1e6 / seconds;
}

void BM_DecodeAndParse(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  const QByteArray &bytes = playlistOf(int(state.range(0)));
  std::size_t entries = 0;
  // The time includes freeing each playlist; how much of it that is, is
  // reported apart.
  double freeSeconds = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    // Held in an optional so that reset() below can free it at a known point and be timed by
    // itself.
    std::optional<M3uPlaylist> p = parseM3uBytes(bytes);
    entries = p->entries.size();
    benchmark::DoNotOptimize(entries);
    const auto freeStart = Clock::now();
    p.reset();
    freeSeconds += std::chrono::duration<double>(Clock::now() - freeStart).count();
  }
  // Taken before the line scan runs, so that scan isn't charged to the parser.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
  const double parseMBps = double(bytes.size()) * double(state.iterations()) / 1e6 / seconds;
  const double scanMBps = lineScanMBps(bytes);
  state.counters["MB"] = double(bytes.size()) / 1e6;
  state.counters["entries"] = double(entries);
  state.counters["parse_MBps"] = parseMBps;
  state.counters["free_ms"] = freeSeconds * 1e3 / double(state.iterations());
  state.counters["without_free_MBps"] =
      double(bytes.size()) * double(state.iterations()) / 1e6 / (seconds - freeSeconds);
  state.counters["scan_MBps"] = scanMBps;
  // Tells how many times faster the bare scan is: 10,000 MB/s against 500 MB/s would give 20.
  state.counters["scan_over_parse"] = scanMBps / parseMBps;
}

void BM_LineScan(benchmark::State &state) {
  const QByteArray &bytes = playlistOf(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(countLines(bytes));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

}  // namespace

// 11500 is also the limit playlistOf() tests, so the first argument selects the small playlist and
// the second the large one.
BENCHMARK(BM_DecodeAndParse)->Arg(11500)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineScan)->Arg(11500)->Arg(200000)->Unit(benchmark::kMillisecond);

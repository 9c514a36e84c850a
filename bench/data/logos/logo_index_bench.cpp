/*
 * Measures how long it takes to build the logo index from two JSON lists and to load it again from
 * its own cached bytes. Both benchmarks draw on one generated pair of lists, made on first use and
 * kept for the life of the process. That happens before their timed loops, so neither figure
 * contains the generating.
 */
#include "data/logos/logo_index.h"

#include <benchmark/benchmark.h>

namespace solvane {
namespace {

// Lists shaped like the public database: 40,000 channels, 60,000 logos (a
// channel's own logos and some of its feeds').
struct Lists {
  QByteArray logos;
  QByteArray channels;
};

const Lists &lists() {
  // A static local is initialised once, even if several threads arrive together.
  static const Lists l = [] {
    Lists out;
    out.channels.reserve(8 << 20);
    out.logos.reserve(12 << 20);
    out.channels += '[';
    out.logos += '[';
    for (int i = 0; i < 40'000; ++i) {
      const QByteArray id = "Channel" + QByteArray::number(i) + ".c" + QByteArray::number(i % 200);
      // A comma goes before each item but the first, which keeps the array valid JSON.
      if (i) out.channels += ',';
      out.channels +=
          R"({"id":")" + id + R"(","name":"Channel )" + QByteArray::number(i) + R"(","alt_names":["Ch )" +
          QByteArray::number(i) + R"( HD","Channel )" + QByteArray::number(i) +
          R"( Plus"],"network":null,"owners":[],"country":"US",)" +
          R"("categories":["general"],"is_nsfw":false,"launched":null,"closed":null,"website":null})";
    }
    for (int i = 0; i < 60'000; ++i) {
      // Logos 40,000 to 59,999 wrap round to channels 0 to 19,999 and become their second logo,
      // with a feed. Logo 40,205 belongs to channel 205, so its id is "Channel205.c5"; this must
      // follow the same pattern as the channel list or the two would not join.
      const int ch = i % 40'000;
      const QByteArray id = "Channel" + QByteArray::number(ch) + ".c" + QByteArray::number(ch % 200);
      const bool feed = i >= 40'000;
      if (i) out.logos += ',';
      out.logos += R"({"channel":")" + id + R"(","feed":)" +
                   (feed ? QByteArray(R"("HD")") : QByteArray("null")) + R"(,"tags":[],"width":)" +
                   QByteArray::number(256 + i % 700) + R"(,"height":256,"format":")" +
                   (i % 3 ? "PNG" : "SVG") + R"(","in_use":)" + (i % 5 ? "true" : "false") +
                   R"(,"url":"https://logos.example/)" + id + "/" + QByteArray::number(i) + R"(.png"})";
    }
    out.channels += ']';
    out.logos += ']';
    return out;
  }();
  return l;
}

void BM_LogoIndexBuild(benchmark::State &state) {
  const Lists &l = lists();
  for (auto _ : state) {
    LogoIndex index = LogoIndex::build(l.logos, l.channels);
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(state.iterations() * (l.logos.size() + l.channels.size()));
}
BENCHMARK(BM_LogoIndexBuild)->Unit(benchmark::kMillisecond);

void BM_LogoIndexReadCache(benchmark::State &state) {
  // The cache is built once ahead of the loop, so only the reading is timed and the byte rate
  // refers to the cached form, not to the source lists.
  const QByteArray cache = LogoIndex::build(lists().logos, lists().channels).toJsonBytes();
  for (auto _ : state) {
    LogoIndex index = LogoIndex::fromJsonBytes(cache);
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(state.iterations() * cache.size());
}
BENCHMARK(BM_LogoIndexReadCache)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane

// Matching a large public playlist against the channels without a working
// link: 5,000 dead channels, 200,000 entries. The baseline is the bare walk
// over the entries with one hash look-up each.

#include "data/health/replacement_finder.h"

#include <QElapsedTimer>
#include <QHash>

#include "support/peak_memory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>

namespace solvane {
namespace {

constexpr int kChannels = 5000;
constexpr int kEntries = 200000;

// Every 40th entry belongs to a dead channel, half by tvg id, half by name.
QByteArray publicPlaylist() {
  QByteArray out = "#EXTM3U\n";
  // Reserves 22 MB at once, so the buffer need not be copied again and again as it grows.
  out.reserve(kEntries * 110);
  for (int i = 0; i < kEntries; ++i) {
    // i / 40 runs from 0 to 4,999, so each dead channel gets exactly one entry.
    const int c = (i / 40) % kChannels;
    const bool ours = i % 40 == 0;
    // i % 80 == 0 falls on the even channels, the ones deadChannels() gives a tvg id. Entry 80
    // becomes "Dead2.us@SD" for channel 2; entry 120 keeps a foreign id and can match channel 3 by
    // its name alone.
    const QByteArray id = ours && i % 80 == 0 ? "Dead" + QByteArray::number(c) + ".us@SD"
                                              : "Other" + QByteArray::number(i) + ".fr";
    const QByteArray name =
        ours ? "Dead Channel " + QByteArray::number(c) : "Public " + QByteArray::number(i);
    out += "#EXTINF:-1 tvg-id=\"" + id + "\" group-title=\"News\"," + name + "\nhttp://public.example/" +
           QByteArray::number(i) + "/index.m3u8\n";
  }
  return out;
}

MergedChannelList deadChannels() {
  MergedChannelList out;
  for (int c = 0; c < kChannels; ++c) {
    auto m = std::make_shared<MergedChannel>();
    Channel row;
    row.setName(QStringLiteral("Dead Channel %1").arg(c));
    row.setUrl(QStringLiteral("http://dead.example/%1").arg(c));
    if (c % 2 == 0) row.setTvgId(QStringLiteral("Dead%1.us").arg(c));
    row.country = QStringLiteral("US");
    // Gives "dead2.us" for channel 2 and "n:dead channel 3" for channel 3, so keys made from an id
    // and from a name can't collide.
    m->key = row.tvgId() ? row.tvgId()->toString().toLower() : QStringLiteral("n:dead channel %1").arg(c);
    m->links.push_back({std::make_shared<const Channel>(std::move(row)), nullptr});
    out.push_back(std::move(m));
  }
  return out;
}

void BM_PickReplacements(benchmark::State &state) {
  const QByteArray bytes = publicPlaylist();
  // Parsed on a worker, as the finder does.
  const std::vector<M3uEntry> entries = parseM3uBytesInIsolate(bytes).result().entries;
  const MergedChannelList channels = deadChannels();
  // Holds the dead links' own addresses; the picker and the baseline get the same set.
  QSet<QString> known;
  for (const auto &c : channels) known.insert(c->links.front().channel->url().toString());

  double ours = 0, bare = 0, peakRatio = 0;
  std::size_t picked = 0;
  for (auto _ : state) {
    // The memory in use is read before the peak is reset, so the later peak minus this value is
    // what the matching added.
    const std::int64_t before = bench::statusKb("VmRSS:");
    bench::resetPeak();
    QElapsedTimer t;
    t.start();
    const auto picks = pickReplacements(channels, entries, known);
    // The time is taken before the memory figures are read, which keeps that reading out of it.
    const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
    const double growth = static_cast<double>(bench::statusKb("VmHWM:") - before) * 1024.0;
    peakRatio = std::max(peakRatio, growth / static_cast<double>(bytes.size()));
    picked = picks.size();
    state.SetIterationTime(s);
    ours += s;

    // The baseline runs in the same pass as the matching, so both sums cover equally many passes
    // and their ratio needs no division. Its hits are not compared with the picks; they just keep
    // the loop from being optimised away.
    QElapsedTimer b;
    b.start();
    QHash<QString, int> byKey;
    for (int i = 0; i < static_cast<int>(channels.size()); ++i)
      byKey.insert(channels[static_cast<std::size_t>(i)]->key, i);
    int hits = 0;
    for (const M3uEntry &e : entries)
      if (!known.contains(e.url().toString()) && e.tvgId() && byKey.contains(e.tvgId()->toString().toLower()))
        ++hits;
    benchmark::DoNotOptimize(hits);
    bare += static_cast<double>(b.nsecsElapsed()) / 1e9;
  }
  state.counters["vs_baseline"] = ours / bare;
  state.counters["peak_vs_playlist"] = peakRatio;
  state.counters["playlist_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["picked"] = static_cast<double>(picked);
}
BENCHMARK(BM_PickReplacements)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane

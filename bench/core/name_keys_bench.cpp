// The name key over a provider-sized playlist: 100,000 varied names.

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <random>

#include "core/name_keys.h"

namespace {

// Builds each name as an optional prefix, a random stem, a number and a random tail. For i = 63
// that is "UK: " (63 % 7 is 0), a stem, " 13" (63 % 50) and a tail, which may be empty.
QStringList makeNames(int count) {
  const QStringList stems = {
      QStringLiteral("BBC One"),           QStringLiteral("Sky Sports F1"),
      QStringLiteral("CNN International"), QStringLiteral("Kan 11"),
      QStringLiteral("Первый канал"),      QStringLiteral("قناة الجزيرة"),
      QStringLiteral("Канал Дисней"),      QStringLiteral("Eurosport 2"),
      QStringLiteral("Rai Uno"),           QStringLiteral("TF1 Séries Films"),
      QStringLiteral("Fox News"),          QStringLiteral("ערוץ 13"),
      QStringLiteral("4Kids TV"),          QStringLiteral("Das Erste"),
      QStringLiteral("NHK World-Japan"),
  };
  const QStringList tails = {
      QString(),
      QStringLiteral(" HD"),
      QStringLiteral(" (1080p)"),
      QStringLiteral(" [Geo-blocked]"),
      QStringLiteral(" FHD"),
      QStringLiteral(" UHD 4K"),
      QStringLiteral(" | UK"),
      QStringLiteral(" (720p) [Not 24/7]"),
      QStringLiteral(" hevc"),
      QStringLiteral(" SD"),
      QStringLiteral(" +1"),
      QStringLiteral(" 576i"),
  };
  // The fixed seed gives every call the same list, so the benchmarks below time the same input and
  // their figures can be compared.
  std::mt19937 random(42);
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    const QString prefix = (i % 7 == 0) ? QStringLiteral("UK: ") : QString();
    names.append(prefix + stems[random() % stems.size()] + QLatin1Char(' ') + QString::number(i % 50) +
                 tails[random() % tails.size()]);
  }
  return names;
}

// The names are made before the loop, so only the key is timed. DoNotOptimize keeps the compiler
// from dropping calls whose results nobody reads.
void BM_NormalizeChannelName100k(benchmark::State &state) {
  const QStringList names = makeNames(100'000);
  for (auto _ : state) {
    for (const QString &name : names) benchmark::DoNotOptimize(solvane::normalizeChannelName(name));
  }
  // Counts names rather than passes: ten iterations report 1,000,000 items, from which the library
  // derives names per second.
  state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_NormalizeChannelName100k)->Unit(benchmark::kMillisecond);

// The same key by its four regular expressions, for comparison.
void BM_NormalizeChannelNameByPatterns100k(benchmark::State &state) {
  // Equal to the list of the benchmark above, so the two times differ only by the function called.
  const QStringList names = makeNames(100'000);
  for (auto _ : state) {
    for (const QString &name : names)
      benchmark::DoNotOptimize(solvane::detail::normalizeChannelNameByPatterns(name));
  }
  state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_NormalizeChannelNameByPatterns100k)->Unit(benchmark::kMillisecond);

// Times the initials over the same names, mixed scripts and digit-led names such as "4Kids TV"
// included.
void BM_ChannelInitials100k(benchmark::State &state) {
  const QStringList names = makeNames(100'000);
  for (auto _ : state) {
    for (const QString &name : names) benchmark::DoNotOptimize(solvane::channelInitials(name));
  }
  state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_ChannelInitials100k)->Unit(benchmark::kMillisecond);

}  // namespace

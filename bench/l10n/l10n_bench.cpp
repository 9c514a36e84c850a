// Plural messages are formatted per card of every list (channel counts of
// source cards and library tiles); formatting must stay cheap once cached.
#include "l10n/app_localizations.h"

#include <benchmark/benchmark.h>

namespace solvane {
namespace {

void BM_ChannelCount(benchmark::State &state) {
  const auto &l = AppLocalizations::forLanguage(static_cast<Language>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(l.channelCount(n));
    n = (n + 7) % 20000;
  }
}
BENCHMARK(BM_ChannelCount)->Arg(static_cast<int>(Language::en))->Arg(static_cast<int>(Language::ar));

}  // namespace
}  // namespace solvane

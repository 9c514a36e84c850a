// The search filter of the channels tab, one keystroke at a time, over
// 50,000 merged channels with several links each.

#include "domain/channels/channel_filter.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace solvane {
namespace {

// Built on first use and shared by the benchmarks below, so the cost of merging 100,000 rows is
// paid once. Callers get a const list and must copy it to have fresh channels.
std::shared_ptr<const MergedChannelList> fixture() {
  static const auto list = [] {
    const QStringList words{"News", "Sport", "Kino", "Music", "Kids", "Nova", "Prime", "World",
                            "Info", "Radio", "TV",   "Live",  "One",  "Plus", "Max",   "Star"};
    const QStringList groups{"News", "Sports;Entertainment", "Movies", "Music", "Kids", "General"};
    std::vector<Channel> rows;
    rows.reserve(100000);
    for (int i = 0; i < 50000; ++i) {
      // The first word changes with every channel, the second every 16, so pairs repeat after 256.
      // Channel 1221 becomes "Nova One 1221 HD", which contains the whole text typed below.
      const QString name =
          QStringLiteral("%1 %2 %3 HD").arg(words[i % words.size()], words[(i / 16) % words.size()]).arg(i);
      for (int link = 0; link < 2; ++link) {
        Channel row;
        // Ids start at 1 and follow insertion order: the second link of channel 3 gets id 8.
        row.id = static_cast<std::int64_t>(rows.size()) + 1;
        row.sourceId = 1 + link;
        // The two rows of a channel share the tvg id and differ in source, name and address.
        row.setName(link == 0 ? name : name + QStringLiteral(" (backup)"));
        row.setUrl(QStringLiteral("http://127.0.0.1/%1/%2").arg(i).arg(link));
        row.setTvgId(QStringLiteral("channel%1.us@HD").arg(i));
        row.setTvgName(name);
        row.groupTitle = groups[i % groups.size()];
        rows.push_back(std::move(row));
      }
    }
    return std::make_shared<const MergedChannelList>(mergeChannels(rows, HealthByUrl{}));
  }();
  return list;
}

// Typing "nova one 12" letter by letter; each iteration is one keystroke.
void BM_SearchKeystroke(benchmark::State &state) {
  const auto list = fixture();
  const GroupKeyFunction keys(GroupMode::category, nullptr, nullptr);
  // The discarded search below runs before timing starts, so one-off work on the list is not
  // charged to the first keystroke.
  const QString typed = QStringLiteral("nova one 12");
  (void)filterChannels(list, std::nullopt, QStringLiteral("warm"), keys);
  qsizetype n = 1;
  std::size_t found = 0;
  for (auto _ : state) {
    found = filterChannels(list, std::nullopt, typed.left(n), keys)->size();
    benchmark::DoNotOptimize(found);
    // Cycles through lengths 1 to 11 and back to 1, never 0, so the reported time averages over
    // short and long queries.
    n = n % typed.size() + 1;
  }
  state.counters["channels"] = static_cast<double>(list->size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The same within a selected group.
void BM_SearchKeystrokeInGroup(benchmark::State &state) {
  const auto list = fixture();
  const GroupKeyFunction keys(GroupMode::category, nullptr, nullptr);
  const QString typed = QStringLiteral("nova one 12");
  (void)filterChannels(list, std::nullopt, QStringLiteral("warm"), keys);
  qsizetype n = 1;
  for (auto _ : state) {
    // No row has "Sports" as its full group title; it is one part of "Sports;Entertainment", given
    // to every sixth channel.
    benchmark::DoNotOptimize(filterChannels(list, QStringLiteral("Sports"), typed.left(n), keys)->size());
    n = n % typed.size() + 1;
  }
}
BENCHMARK(BM_SearchKeystrokeInGroup)->Unit(benchmark::kMillisecond);

// The first keystroke after a merge: every haystack is built.
void BM_FirstSearchAfterMerge(benchmark::State &state) {
  const GroupKeyFunction keys(GroupMode::category, nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_shared<MergedChannelList>();
    // Each channel is copied, not just its pointer, since the shared objects may already have been
    // searched by the benchmarks above.
    for (const auto &c : *fixture()) copy->push_back(std::make_shared<const MergedChannel>(*c));
    std::shared_ptr<const MergedChannelList> list = copy;
    state.ResumeTiming();
    benchmark::DoNotOptimize(filterChannels(list, std::nullopt, QStringLiteral("n"), keys)->size());
  }
}
// Paused time does not count towards the library's target duration, so a fixed count stops it from
// repeating the expensive copy many times.
BENCHMARK(BM_FirstSearchAfterMerge)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace solvane

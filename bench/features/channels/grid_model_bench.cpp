// The channel grid's model following new lists of 50,000 channels, with no
// view attached: a search that keeps 30 % of the rows, the widening back,
// keeping every second row, and the same list again.

#include "components/channel_grid_model.h"

#include <benchmark/benchmark.h>

namespace solvane {
namespace {

constexpr int kRows = 50000;

struct Lists {
  std::shared_ptr<const MergedChannelList> all, narrow, everySecond;
};

const Lists &lists() {
  static const Lists l = [] {
    auto rows = std::make_shared<std::vector<Channel>>(kRows);
    for (int i = 0; i < kRows; ++i) {
      Channel &row = (*rows)[static_cast<std::size_t>(i)];
      row.id = i + 1;
      row.setName(QStringLiteral("Channel %1 HD").arg(i));
      row.setUrl(QStringLiteral("http://127.0.0.1/live/%1.m3u8").arg(i));
      row.setLogo(QStringLiteral("http://127.0.0.1/logo/%1.png").arg(i));
    }
    const std::shared_ptr<const std::vector<Channel>> shared = rows;
    auto all = std::make_shared<MergedChannelList>();
    auto narrow = std::make_shared<MergedChannelList>();
    auto everySecond = std::make_shared<MergedChannelList>();
    for (int i = 0; i < kRows; ++i) {
      auto c = std::make_shared<MergedChannel>();
      c->key = QStringLiteral("channel%1.us").arg(i);
      c->name = (*shared)[static_cast<std::size_t>(i)].name().toString();
      c->logo = (*shared)[static_cast<std::size_t>(i)].sharedText(channelcolumns::kLogo);
      c->links.push_back(StreamLink{ChannelRef(shared, &(*shared)[static_cast<std::size_t>(i)]), nullptr});
      MergedChannelPtr p = c;
      all->push_back(p);
      if (i % 10 < 3) narrow->push_back(p);  // a search's matches lie all over the list
      if (i % 2 == 0) everySecond->push_back(p);
    }
    return Lists{all, narrow, everySecond};
  }();
  return l;
}

// Each iteration times `to` after the model has been brought to `from`.
void run(benchmark::State &state, const std::shared_ptr<const MergedChannelList> &from,
         const std::shared_ptr<const MergedChannelList> &to) {
  ChannelGridModel model;
  const ChannelGridModel::Decorations decorations;
  for (auto _ : state) {
    state.PauseTiming();
    model.showChannels(from, decorations);
    state.ResumeTiming();
    model.showChannels(to, decorations);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["rows"] = static_cast<double>(to->size());
}

void BM_GridModel_Narrow(benchmark::State &state) { run(state, lists().all, lists().narrow); }
void BM_GridModel_Widen(benchmark::State &state) { run(state, lists().narrow, lists().all); }
void BM_GridModel_KeepEverySecond(benchmark::State &state) { run(state, lists().all, lists().everySecond); }
void BM_GridModel_Unchanged(benchmark::State &state) {
  // A new list object holding the same channels, as a publication that
  // changed nothing shown delivers.
  const auto copy = std::make_shared<const MergedChannelList>(*lists().all);
  run(state, lists().all, copy);
}

BENCHMARK(BM_GridModel_Narrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridModel_Widen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridModel_KeepEverySecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridModel_Unchanged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane

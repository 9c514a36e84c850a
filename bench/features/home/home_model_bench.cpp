// The home tab recomputed after a new channel list, as on the user-interface
// thread: the key lookup, the favourite and continue-watching channels, the
// groups, the page model and the row models the screen shows. 50,000 merged
// channels, 100 history entries, 200 favourites.

#include "domain/channels/channel_filter.h"
#include "domain/home/favorites.h"
#include "domain/home/home_model.h"
#include "features/home/home_rows.h"

#include <benchmark/benchmark.h>

namespace solvane {
namespace {

// Times one full rebuild of the home tab's data, from a channel list to the card models of its
// rows. The fixture is built once, on first use, and afterwards only read; the benchmark takes its
// two lists in turn, so each pass gets different channel objects with the same keys. Each pass
// looks up favourites and history, groups the channels, builds the page model and hands the result
// to row objects that live across passes, so later passes time updates of filled rows.
constexpr int kChannels = 50000;

struct Fixture {
  // Two lists of the same channels as distinct objects, as successive
  // publications after a change of every channel hand out.
  std::shared_ptr<const MergedChannelList> lists[2];
  std::vector<Favorite> favorites;
  std::vector<HistoryEntry> history;
};

const Fixture &fixture() {
  static const Fixture f = [] {
    static const char *const groups[] = {"News",      "Sports",  "Movies;Entertainment",
                                         "Music",     "Kids",    "Documentary",
                                         "Series",    "General", "Religious",
                                         "Travel",    "Weather", "Comedy",
                                         "Undefined", ""};
    std::vector<Channel> rows;
    rows.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
      Channel row;
      row.id = i + 1;
      row.sourceId = 1;
      row.position = i;
      row.setName(QStringLiteral("Channel %1 HD").arg(i));
      row.setUrl(QStringLiteral("http://127.0.0.1/live/%1.m3u8").arg(i));
      row.setTvgId(QStringLiteral("channel%1.us").arg(i));
      // The 14 must equal the length of the groups array. An entry that starts with the terminator
      // leaves groupTitle at its default.
      if (groups[i % 14][0] != '\0') row.groupTitle = QString::fromUtf8(groups[i % 14]);
      rows.push_back(std::move(row));
    }
    Fixture out;
    const MergedChannelList merged = mergeChannels(rows, HealthByUrl{});
    out.lists[0] = std::make_shared<const MergedChannelList>(merged);
    MergedChannelList copies;
    copies.reserve(merged.size());
    // Copying each channel gives the second list new addresses, while the first list keeps the
    // merged objects. Keys stay equal, so favourites and history taken from the first list match
    // in both.
    for (const auto &c : merged) copies.push_back(std::make_shared<const MergedChannel>(*c));
    out.lists[1] = std::make_shared<const MergedChannelList>(std::move(copies));
    for (int i = 0; i < 200; ++i) {
      // The largest index is 199 * 211 = 41,989, so the merged list must stay longer than that if
      // kChannels is lowered.
      out.favorites.push_back(Favorite{merged[static_cast<std::size_t>(i * 211)]->key, {}, i, {}});
    }
    for (int i = 0; i < 100; ++i) {
      // Every tenth entry has no current channel.
      const QString key =
          i % 10 == 9 ? QStringLiteral("gone%1").arg(i) : merged[static_cast<std::size_t>(i * 97)]->key;
      out.history.push_back(HistoryEntry{key, {}, {}, 0});
    }
    // The database keeps 100, the screen reads the 30 newest.
    out.history.resize(30);
    return out;
  }();
  return f;
}

void BM_HomeModel(benchmark::State &state) {
  const Fixture &f = fixture();
  const auto keys = std::make_shared<const GroupKeyFunction>(GroupMode::category, nullptr, nullptr);
  HomeRow continueWatching, favorites;
  std::vector<std::unique_ptr<HomeRow>> groupRows;
  const ChannelGridModel::Decorations decorations;
  std::size_t shownRows = 0;
  int turn = 0;
  for (auto _ : state) {
    // The turn moves on every pass: lists[0], lists[1], lists[0] and so on.
    const auto &shown = f.lists[turn++ % 2];
    HomeInputs in;
    in.shown = shown;
    in.mergedCount = shown->size();
    in.favorites = std::make_shared<const MergedChannelList>(channelsOfRows(f.favorites, *shown));
    in.continueWatching = std::make_shared<const MergedChannelList>(channelsOfRows(f.history, *shown));
    in.groups = std::make_shared<const std::vector<GroupInfo>>(groupChannels(*shown, *keys));
    in.keys = keys;
    const HomeModel model = buildHomeModel(in);

    continueWatching.setTitleAndChannels({}, model.continueWatching, decorations);
    favorites.setTitleAndChannels({}, model.favorites, decorations);
    groupRows.resize(model.groupRows.size());
    shownRows = 0;
    for (std::size_t i = 0; i < model.groupRows.size(); ++i) {
      // Resizing keeps existing rows and adds null slots, so a row is constructed only the first
      // time its slot is used.
      if (!groupRows[i]) groupRows[i] = std::make_unique<HomeRow>(model.groupRows[i].key);
      groupRows[i]->setTitleAndChannels({}, model.groupRows[i].channels, decorations);
      shownRows += static_cast<std::size_t>(groupRows[i]->cards()->rowCount());
    }
    benchmark::DoNotOptimize(shownRows);
  }
  state.counters["channels"] = static_cast<double>(kChannels);
  state.counters["groupRows"] = static_cast<double>(groupRows.size());
  // The sum restarts in each pass, so this is the card count of the last pass, not a total.
  state.counters["cards"] = static_cast<double>(shownRows);
}
BENCHMARK(BM_HomeModel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane

// The guide grid's model over 500 channels x 10 days of programmes (about
// 200,000) in a real database: building the rows from the database, against
// the bare read of the same window as the baseline, and the minute tick with
// no change of the guide, which must read nothing.

#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/guide_data.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "features/guide/guide_screen_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace solvane {
namespace {

constexpr int kChannels = 500;
constexpr int kDays = 10;
const QString kUrl = QStringLiteral("http://127.0.0.1/guide.xml");

bool spin(const std::function<bool()> &done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 120'000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

template <class T>
T wait(QFuture<T> future) {
  spin([&] { return future.isFinished(); });
  return future.result();
}

void wait(QFuture<void> future) {
  spin([&] { return future.isFinished(); });
  future.waitForFinished();
}

struct World {
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("tovin.sqlite"));
  std::shared_ptr<PreferenceStore> prefs = PreferenceStore::load(dir.filePath("preferences.json"));
  MergedChannelList channels;
  QDateTime now = QDateTime(QDate(2024, 5, 8), QTime(12, 0));
  QDateTime origin = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
  std::size_t programmes = 0;

  World() {
    std::vector<EpgChannelsCompanion> guide;
    std::vector<EpgProgramsCompanion> rows;
    for (int c = 0; c < kChannels; ++c) {
      const QString id = QStringLiteral("ch%1.tv").arg(c);
      guide.push_back(EpgChannelsCompanion::insert(id, QStringLiteral("Channel %1").arg(c), kUrl));
      QDateTime t = origin.addSecs(-1800);
      for (int k = 0; t < origin.addDays(kDays); ++k) {
        const int minutes = 20 + (c + k) % 5 * 10;  // 20 to 60, about 40 a programme
        rows.push_back(EpgProgramsCompanion::insert(id, t, t.addSecs(minutes * 60),
                                                    QStringLiteral("Programme %1").arg(k), kUrl));
        t = t.addSecs(minutes * 60);
      }
      auto link = std::make_shared<Channel>();
      link->setName(QStringLiteral("Channel %1").arg(c));
      link->setUrl(QStringLiteral("http://127.0.0.1/live/%1.m3u8").arg(c));
      link->setTvgId(id);
      auto m = std::make_shared<MergedChannel>();
      m->key = QStringLiteral("key%1").arg(c);
      m->name = link->name().toString();
      m->links.push_back(StreamLink{link, nullptr});
      channels.push_back(m);
    }
    programmes = rows.size();
    wait(db->replaceEpgSource(kUrl, std::move(guide), std::move(rows)));
  }

  // A scope whose minute clock the benchmark drives.
  std::unique_ptr<ProviderScope> scope(std::shared_ptr<std::optional<StreamSink<QDateTime>>> tick) {
    const auto merged = AsyncValue<MergedChannelList>::data(channels);
    const QDateTime first = now;
    return std::make_unique<ProviderScope>(std::vector<Override>{
        databaseProvider.overrideWithValue(db),
        prefsProvider.overrideWithValue(prefs),
        mergedChannelsProvider.overrideWithValue(merged),
        channelsProvider.overrideWithValue(merged),
        logoCatalogProvider.overrideWithValue(std::shared_ptr<LogoCatalog>()),
        maxCatchupDaysProvider.overrideWith([](Ref &) -> QCoro::Task<int> { co_return 7; }),
        minuteTickerProvider.overrideWith([tick, first](Ref &, StreamSink<QDateTime> s) {
          *tick = s;
          s.data(first);
        }),
    });
  }
};

// Dropped while the application object still exists: after it, at exit,
// the database thread can no longer be told to stop.
World *gWorld = nullptr;

void dropWorld() {
  delete gWorld;
  gWorld = nullptr;
}

World &world() {
  if (!gWorld) {
    gWorld = new World;
    qAddPostRoutine(dropWorld);
  }
  return *gWorld;
}

// The floor of any grid build: the same programme rows of the window read
// straight through sqlite3 on a connection of its own, columns copied out as
// UTF-8, nothing grouped or converted.
std::size_t bareWindowRead(sqlite3 *raw, const QDateTime &from, const QDateTime &to, const QByteArray &ids) {
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(raw,
                     "SELECT id, channel_id, start, stop, title, sub_title, description "
                     "FROM epg_programs WHERE stop > ? AND start < ? "
                     "AND channel_id IN (SELECT value FROM json_each(?)) "
                     "AND generation IN (SELECT generation FROM epg_imports WHERE current = 1)",
                     -1, &st, nullptr);
  sqlite3_bind_int64(st, 1, from.toSecsSinceEpoch());
  sqlite3_bind_int64(st, 2, to.toSecsSinceEpoch());
  sqlite3_bind_text(st, 3, ids.constData(), static_cast<int>(ids.size()), SQLITE_STATIC);
  std::size_t rows = 0;
  std::string text;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    benchmark::DoNotOptimize(sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 2) +
                             sqlite3_column_int64(st, 3));
    for (int c : {1, 4, 5, 6}) {
      const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
      text.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
      benchmark::DoNotOptimize(text.data());
    }
  }
  sqlite3_finalize(st);
  return rows;
}

// From a new controller to the grid's rows: the read of the window, the
// grouping and the rows. Baseline: the bare read of the same rows, in
// alternating order with ours.
void BM_GuideModelBuild(benchmark::State &state) {
  World &w = world();
  auto tick = std::make_shared<std::optional<StreamSink<QDateTime>>>();
  auto scope = w.scope(tick);
  // Guide channels, matches and catch-up window loaded once, as on screen.
  {
    GuideScreenController warm(scope.get(), nullptr);
    spin([&] { return warm.content() == GuideScreenController::Grid; });
  }
  double ours = 0;
  double bare = 0;
  double gridRead = 0;
  std::size_t rows = 0;
  std::size_t bareRows = 0;
  EpgMatchMap match;
  for (const MergedChannelPtr &c : w.channels)
    match.insert(c->key, c->links.front().channel->tvgId().value_or(Utf8Text()).toString());
  const QByteArray ids = [&] {
    QByteArray out = "[";
    for (int c = 0; c < kChannels; ++c)
      out += (c ? ",\"" : "\"") + QByteArray::number(c).prepend("ch") + ".tv\"";
    return out + "]";
  }();
  sqlite3 *raw = nullptr;
  sqlite3_open_v2(w.db->filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const auto timeOurs = [&] {
    QElapsedTimer t;
    t.start();
    GuideScreenController controller(scope.get(), nullptr);
    spin([&] { return controller.content() == GuideScreenController::Grid; });
    ours += static_cast<double>(t.nsecsElapsed());
    rows = controller.rows().size();
  };
  const auto timeBare = [&] {
    QElapsedTimer b;
    b.start();
    bareRows = bareWindowRead(raw, w.origin, w.origin.addDays(kDays), ids);
    bare += static_cast<double>(b.nsecsElapsed());
  };
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      timeOurs();
      state.PauseTiming();
      timeBare();
    } else {
      state.PauseTiming();
      timeBare();
      state.ResumeTiming();
      timeOurs();
      state.PauseTiming();
    }
    oursFirst = !oursFirst;
    // The grid's own read alone, to tell the read from the grouping.
    QElapsedTimer r;
    r.start();
    const std::vector<EpgProgram> own = wait(readGuidePrograms(*w.db, match, w.origin, kDays));
    gridRead += static_cast<double>(r.nsecsElapsed());
    benchmark::DoNotOptimize(own.size());
    state.ResumeTiming();
  }
  sqlite3_close(raw);
  state.counters["bare_rows"] = static_cast<double>(bareRows);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["programmes"] = static_cast<double>(w.programmes);
  state.counters["vs_baseline"] = bare > 0 ? ours / bare : 0;
  state.counters["read_ms"] = gridRead / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GuideModelBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One minute tick with the guide unchanged: the now line and block states
// move; `queries` counts the programme reads it caused (0 is right).
void BM_GuideModelMinuteTick(benchmark::State &state) {
  World &w = world();
  auto tick = std::make_shared<std::optional<StreamSink<QDateTime>>>();
  auto scope = w.scope(tick);
  GuideScreenController controller(scope.get(), nullptr);
  spin([&] { return controller.content() == GuideScreenController::Grid; });
  const int reads = controller.readCount();
  QDateTime now = w.now;
  for (auto _ : state) {
    now = now.addSecs(60);
    const double x = controller.nowX();
    (*tick)->data(now);
    spin([&] { return controller.nowX() != x; });
    // What a visible row asks for after the tick.
    benchmark::DoNotOptimize(controller.blocks(0, controller.nowX() - 600, controller.nowX() + 1200).size());
  }
  state.counters["queries"] = controller.readCount() - reads;
}
BENCHMARK(BM_GuideModelMinuteTick)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(100);

}  // namespace
}  // namespace solvane

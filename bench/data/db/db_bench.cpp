// Database figures: storing a playlist through AppDatabase against a plain
// sqlite3 bulk insert of the same rows, re-reading a large watched channel
// list, and health batches as the scanner writes them.

#include "data/db/app_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <stdexcept>

namespace solvane {
namespace {

using Clock = std::chrono::steady_clock;

// Blocks the calling thread without turning its event loop, so it suits only futures that finish
// without that loop. An exception stored in the future is rethrown here.
template <class T>
T await(QFuture<T> f) {
  f.waitForFinished();
  if constexpr (!std::is_void_v<T>) return f.result();
}

// Builds the rows for n once and keeps them for later calls. The reference stays valid because a
// std::map does not move its elements when others are added. Callers share the list, so one that
// wants to move from it must take a copy first.
const std::vector<ChannelsCompanion> &playlist(int n) {
  static std::map<int, std::vector<ChannelsCompanion>> cache;
  // A new key starts with an empty vector, which is the sign that the rows are still to be made.
  auto &v = cache[n];
  if (v.empty()) {
    v.reserve(static_cast<std::size_t>(n));
    const QString groups[] = {QStringLiteral("News"), QStringLiteral("Sports"), QStringLiteral("Movies"),
                              QStringLiteral("Kids")};
    for (int i = 0; i < n; ++i) {
      ChannelsCompanion c;
      c.name = QStringLiteral("Channel %1 HD").arg(i);
      c.url = QStringLiteral("http://provider.example:8080/live/user123/pass456/%1.ts").arg(i);
      c.tvgId = QStringLiteral("channel%1.example").arg(i);
      c.tvgName = QStringLiteral("Channel %1").arg(i);
      c.logo = QStringLiteral("http://logos.example/%1.png").arg(i);
      c.groupTitle = groups[i % 4];
      // One row in three has a language: rows 0, 3 and 6 are English, rows 1, 2, 4 and 5 have
      // none. This makes the plain insert handle both a bound and a null column.
      c.language = i % 3 ? OptText() : OptText(QStringLiteral("English"));
      // These columns stay empty in every row; plainReplace matches that by leaving its parameters
      // 10 to 15 unbound.
      c.country = OptText();
      c.userAgent = OptText();
      c.referrer = OptText();
      c.catchupType = OptText();
      c.catchupDays = OptInt();
      c.catchupSource = OptText();
      v.push_back(std::move(c));
    }
  }
  return v;
}

// Accepts the three codes that are not errors, so it serves exec, prepare and step alike. Call it
// directly after the sqlite3 call it judges, because sqlite3_errmsg describes the connection's
// most recent failure.
void check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The same replacement written straight against sqlite3: one transaction, one
// prepared statement, text bound from UTF-8 made beforehand.
struct PlainRows {
  // The order is fixed: plainReplace binds element k to parameter 3 + k.
  std::vector<std::array<std::string, 6>> text;  // name, url, tvg_id, tvg_name, logo, group
  // Runs parallel to text and hasLanguage; a row without a language holds an empty string here, so
  // that the indexes stay aligned.
  std::vector<std::string> language;
  std::vector<bool> hasLanguage;
};

// Converts the text ahead of the timed part. The four optional columns are dereferenced unchecked,
// so each row must have an id, a name tag, a logo and a group, as those from playlist() do.
PlainRows plainRows(const std::vector<ChannelsCompanion> &rows) {
  PlainRows p;
  for (const auto &c : rows) {
    p.text.push_back({c.name.value().toStdString(), c.url.value().toStdString(),
                      c.tvgId.value()->toStdString(), c.tvgName.value()->toStdString(),
                      c.logo.value()->toStdString(), c.groupTitle.value()->toStdString()});
    p.hasLanguage.push_back(c.language.value().has_value());
    p.language.push_back(c.language.value().value_or(QString()).toStdString());
  }
  return p;
}

// Deletes the source's rows and inserts the new ones in a single transaction. The connection must
// not already be inside one, since SQLite does not nest BEGIN.
void plainReplace(sqlite3 *db, std::int64_t sourceId, const PlainRows &rows) {
  // IMMEDIATE takes the write lock here instead of at the first changing statement.
  check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  sqlite3_stmt *del = nullptr;
  check(sqlite3_prepare_v2(db, "DELETE FROM channels WHERE source_id = ?", -1, &del, nullptr), db);
  sqlite3_bind_int64(del, 1, sourceId);
  check(sqlite3_step(del), db);
  sqlite3_finalize(del);
  sqlite3_stmt *ins = nullptr;
  check(
      sqlite3_prepare_v2(db,
                         "INSERT INTO channels (source_id, position, name, url, tvg_id, tvg_name, logo, "
                         "group_title, language, country, user_agent, referrer, catchup_type, "
                         "catchup_days, catchup_source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         -1, &ins, nullptr),
      db);
  for (std::size_t i = 0; i < rows.text.size(); ++i) {
    // A stepped statement must be reset before it accepts new bindings; on the first pass this
    // changes nothing.
    sqlite3_reset(ins);
    // A reset keeps the old bindings. Without this call, row 1, which has no language, would be
    // stored with the "English" of row 0.
    sqlite3_clear_bindings(ins);
    sqlite3_bind_int64(ins, 1, sourceId);
    sqlite3_bind_int64(ins, 2, static_cast<sqlite3_int64>(i));
    // Parameters 3 to 8 take the six texts, so k = 5 binds the group to parameter 8. SQLITE_STATIC
    // makes no copy, which holds because rows outlives the statement.
    for (int k = 0; k < 6; ++k)
      sqlite3_bind_text(ins, 3 + k, rows.text[i][static_cast<std::size_t>(k)].data(),
                        static_cast<int>(rows.text[i][static_cast<std::size_t>(k)].size()), SQLITE_STATIC);
    if (rows.hasLanguage[i])
      sqlite3_bind_text(ins, 9, rows.language[i].data(), static_cast<int>(rows.language[i].size()),
                        SQLITE_STATIC);
    check(sqlite3_step(ins), db);
  }
  sqlite3_finalize(ins);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

// Fills a source with n rows like the playlist's in one SQL statement, much
// faster than binding them, to keep fixture set-up short.
void fastFill(const QString &file, std::int64_t sourceId, int n) {
  // Uses a connection of its own, so the file must already have its tables and the source row. n
  // must be at least 1, as the recursion starts by yielding row 0.
  sqlite3 *db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  // The recursion adds i + 1 while i < n - 1: for n = 3 it yields 0, 1 and 2. Unlike playlist(),
  // every row is in the group "News" and has no language.
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n - 1) +
      ") INSERT INTO channels (source_id, position, name, url, tvg_id, tvg_name, logo, group_title) "
      "SELECT " +
      std::to_string(sourceId) +
      ", i, 'Channel ' || i || ' HD', 'http://provider.example:8080/live/user123/pass456/' || i || '.ts', "
      "'channel' || i || '.example', 'Channel ' || i, 'http://logos.example/' || i || '.png', 'News' FROM n";
  check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// Times the same replacement in two files, one through AppDatabase and one through plain sqlite3.
// Only the layer's time is reported as the iteration's; the plain time appears in the counters.
void BM_ReplaceChannels(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto &rows = playlist(n);
  const PlainRows plain = plainRows(rows);
  // Declared before the databases, so that it is destroyed after them and the files are closed by
  // the time the directory is removed.
  QTemporaryDir dir;
  const QString layerFile = dir.filePath(QStringLiteral("layer.sqlite"));
  const QString plainFile = dir.filePath(QStringLiteral("plain.sqlite"));
  AppDatabase db(layerFile);
  const std::int64_t id = await(db.addSource(SourcesCompanion::insert(QStringLiteral("P"))));
  {
    // Opened only to create the tables and the source row, and closed at the end of the block
    // before the raw connection opens the file.
    AppDatabase schemaOnly(plainFile);
    await(schemaOnly.addSource(SourcesCompanion::insert(QStringLiteral("P"))));
  }
  sqlite3 *raw = nullptr;
  sqlite3_open(plainFile.toUtf8().constData(), &raw);
  // The same settings the layer opens its file with, so only the layer differs.
  check(sqlite3_exec(raw, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON",
                     nullptr, nullptr, nullptr),
        raw);
  // First fill, so each timed round deletes n rows and inserts n rows.
  fastFill(layerFile, id, n);
  fastFill(plainFile, 1, n);

  double layerSeconds = 0;
  double plainSeconds = 0;
  bool layerFirst = true;
  for (auto _ : state) {
    // Each round gives its rows away by move, so the copy is made here, outside both timed spans.
    std::vector<ChannelsCompanion> copy = rows;
    // The span includes waiting for the future, so it covers the whole cost a caller would see and
    // not just the SQL.
    const auto timeLayer = [&] {
      const auto t0 = Clock::now();
      await(db.replaceChannels(id, std::move(copy)));
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const auto timePlain = [&] {
      const auto t0 = Clock::now();
      plainReplace(raw, 1, plain);
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // Alternated, so neither side always runs on a cache the other warmed.
    double layer = 0;
    if (layerFirst) {
      layer = timeLayer();
      plainSeconds += timePlain();
    } else {
      plainSeconds += timePlain();
      layer = timeLayer();
    }
    layerFirst = !layerFirst;
    layerSeconds += layer;
    state.SetIterationTime(layer);
  }
  sqlite3_close(raw);
  // kAvgIterations divides by the iteration count: 2 seconds of plain time over 4 rounds show as
  // 500 ms.
  state.counters["plain_ms"] = benchmark::Counter(plainSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["layer_ms"] = benchmark::Counter(layerSeconds * 1000, benchmark::Counter::kAvgIterations);
  // A ratio of total times: 3 s for the layer against 2 s plain gives 1.5, and a value below 1
  // means the layer was faster.
  state.counters["vs_baseline"] = plainSeconds > 0 ? layerSeconds / plainSeconds : 0;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReplaceChannels)->Arg(11500)->UseManualTime()->Unit(benchmark::kMillisecond);
// An even count, so each side runs first as often as the other.
BENCHMARK(BM_ReplaceChannels)->Arg(200000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// Times the path from an update of the source row to the delivery of the full list on this thread,
// including the turns of the event loop.
void BM_WatchVisibleChannelsReread(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  AppDatabase db(dir.filePath(QStringLiteral("watch.sqlite")));
  const std::int64_t id = await(db.addSource(SourcesCompanion::insert(QStringLiteral("P"))));
  // Filled before the watch exists, so that its first read can already find all n rows.
  fastFill(db.filePath(), id, n);
  auto watch = db.watchVisibleChannels();
  // Counts only lists of exactly n rows, so a list of another size does not end a wait.
  int delivered = 0;
  watch->onData([&](auto r) {
    if (static_cast<int>(r->size()) == n) ++delivered;
  });
  while (delivered == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Raised before each update, so every round writes a value different from the stored one: 2,
  // then 3, and so on.
  std::int64_t hours = 1;
  for (auto _ : state) {
    // Taken before the update, so the wait below ends only with a delivery that comes after it.
    const int before = delivered;
    SourcesCompanion touch;
    touch.refreshHours = ++hours;
    (void)db.updateSource(id, touch);  // announces sources: the watch re-reads
    while (delivered == before) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WatchVisibleChannelsReread)->Arg(100000)->Unit(benchmark::kMillisecond);

// Times one batch at a time, including the making of its items, against a table that already holds
// 10,000 addresses.
void BM_SaveHealthBatch(benchmark::State &state) {
  const int batch = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  AppDatabase db(dir.filePath(QStringLiteral("health.sqlite")));
  const QDateTime now = QDateTime::currentDateTime();
  std::vector<StreamHealthCompanion> seed;
  for (int i = 0; i < 10000; ++i)
    seed.push_back(
        StreamHealthCompanion::insert(QStringLiteral("http://s/%1").arg(i), QStringLiteral("ok"), now));
  await(db.saveHealth(seed));
  // Runs on across batches. With batches of 50, the first 200 meet seeded addresses, the next 40
  // bring the new ones from 10000 to 11999, and then the addresses start again at 0.
  int next = 0;
  const QString statuses[] = {QStringLiteral("ok"), QStringLiteral("dead"), QStringLiteral("slow")};
  for (auto _ : state) {
    std::vector<StreamHealthCompanion> items;
    items.reserve(static_cast<std::size_t>(batch));
    for (int i = 0; i < batch; ++i, ++next)
      items.push_back(StreamHealthCompanion::insert(QStringLiteral("http://s/%1").arg(next % 12000),
                                                    statuses[next % 3], now, OptInt(300), OptInt(1280),
                                                    OptInt(720), OptInt(2000000)));
    // Waits for each batch, so saves do not pile up and an iteration covers one complete save.
    await(db.saveHealth(std::move(items)));
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SaveHealthBatch)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace solvane

/*
 * Measures how long a playlist source takes to refresh, from download to finished import. A
 * loopback server supplies a generated playlist and logo index, and a repository on a temporary
 * database adds the source once before the timed refreshes. The application directory is
 * redirected before the database opens and restored only after it has closed.
 */
#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "data/sources/source_repository.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace solvane {
namespace {

using test::await;

// About the size of the public playlist index: 11,500 entries, ~3 MB, one
// third without a logo.
QByteArray makePlaylist(int entries) {
  QByteArray out = "#EXTM3U x-tvg-url=\"https://guide.example/guide.xml\"\n";
  out.reserve(entries * 280);
  for (int i = 0; i < entries; ++i) {
    const QByteArray n = QByteArray::number(i);
    // Entry 7 is "Channel7.c7@SD" here but "channel7.c7" in the logo list, so the two ids differ
    // in case and suffix.
    out += "#EXTINF:-1 tvg-id=\"Channel" + n + ".c" + QByteArray::number(i % 200) + "@SD\"";
    if (i % 3) out += " tvg-logo=\"https://logos.example/channel" + n + ".png\"";
    out += " group-title=\"" + QByteArray(i % 2 ? "News" : "General;Kids") + "\",Channel " + n + " (720p)\n";
    out += "#EXTVLCOPT:http-user-agent=Mozilla/5.0\n";
    out += "https://streams.example/live/channel" + n + "/index.m3u8\n";
  }
  return out;
}

// With 8,000 channels against 11,500 entries, entries from 8000 on have no counterpart here.
QByteArray makeLogoList(int channels) {
  QByteArray out = "[";
  for (int i = 0; i < channels; ++i) {
    if (i) out += ',';
    out += R"({"channel":"channel)" + QByteArray::number(i) + ".c" + QByteArray::number(i % 200) +
           R"(","feed":null,"in_use":true,"format":"PNG","width":512,"url":"https://logos.example/)" +
           QByteArray::number(i) + R"(.png"})";
  }
  return out + "]";
}

void BM_FullRefresh(benchmark::State &state) {
  QTemporaryDir home;
  paths::overrideAppSupportDir(home.path());
  test::HttpServer server;
  const QByteArray playlist = makePlaylist(11'500);
  server.route("/index.m3u", test::Reply{.body = playlist});
  server.route("/api/logos.json", test::Reply{.body = makeLogoList(8'000)});
  server.route("/api/channels.json", test::Reply{.body = "[]"});
  {
    // The inner scope destroys the repository, then the catalog reference, then the database,
    // before the directory override is cleared.
    AppDatabase db(home.filePath("tovin.sqlite"));
    auto logos = std::make_shared<LogoCatalog>(createHttpClient(), server.url({}));
    await(logos->get());  // the index is loaded once per run, not per refresh
    SourceRepository repo(db, logos);
    const std::int64_t id = await(repo.addUrlSource("Index", server.url("/index.m3u").toString()));
    for (auto _ : state) {
      const int count = await(repo.refresh(id));
      // An incomplete import would look fast, so a wrong count fails the run instead of reporting
      // a time.
      if (count != 11'500) state.SkipWithError("wrong channel count");
    }
  }
  // Throughput counts playlist bytes only; the logo index is fetched before the loop.
  state.SetBytesProcessed(state.iterations() * playlist.size());
  state.counters["entries"] = 11'500;
  paths::overrideAppSupportDir({});
}
// Wall time is used so that waiting for the server and the database counts.
BENCHMARK(BM_FullRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace solvane

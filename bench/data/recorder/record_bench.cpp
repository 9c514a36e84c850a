// Recording throughput over loopback. SOLVANE_BENCH_RECORD_MIB sets the size
// of the direct copy (default 256; the reference figure uses 1024).

#include "data/recorder/stream_recorder.h"

#include "support/http_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace solvane {
namespace {

// Size of the direct copy in bytes. The setting is in MiB and the shift by 20 applies to whichever
// value was chosen, so an unset variable gives 256 << 20 = 268,435,456. Text without a leading
// number parses as 0 and leaves an empty source file.
qint64 copyBytes() {
  const char *mib = std::getenv("SOLVANE_BENCH_RECORD_MIB");
  return (mib ? std::atoll(mib) : 256) << 20;
}

// Writes whole 1 MiB blocks, so a size between two blocks is rounded up: 1.5 MiB becomes 2 MiB. An
// empty path means the file could not be opened. The file is closed on return, so its data is
// flushed before the server reads it.
QString makeFile(const QTemporaryDir &dir, qint64 size) {
  const QString path = dir.filePath("source.ts");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  const QByteArray block(1 << 20, '\x47');
  for (qint64 done = 0; done < size; done += block.size()) f.write(block);
  return path;
}

// Both sides fetch the same address from the same server. Only the recorder runs on the
// benchmark's clock; curl runs while it is paused and is timed by its own.
void BM_RecordDirectCopy(benchmark::State &state) {
  QTemporaryDir dir;
  test::HttpServer server;
  server.serveFile("/stream.ts", makeFile(dir, copyBytes()), "video/mp2t");
  const QString url = server.url("/stream.ts").toString();
  double ours = 0;
  double curl = 0;
  const auto timeOurs = [&] {
    QElapsedTimer t;
    t.start();
    StreamRecorder recorder;
    // Waiting for the result here makes the measured span cover the whole recording, not just its
    // start.
    const QString path = recorder.record(url, dir.filePath("out"), {}).result();
    ours += static_cast<double>(t.nsecsElapsed());
    QFile::remove(path);
  };
  const auto timeCurl = [&] {
    QElapsedTimer c;
    c.start();
    // This blocks until curl exits, so process start-up counts towards the baseline.
    QProcess::execute("curl", {"-s", "-o", dir.filePath("curl.ts"), url});
    curl += static_cast<double>(c.nsecsElapsed());
    QFile::remove(dir.filePath("curl.ts"));
  };
  // Alternated, so neither side always reads a file the other just warmed.
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      timeOurs();
      state.PauseTiming();
      timeCurl();
      state.ResumeTiming();
    } else {
      state.PauseTiming();
      timeCurl();
      state.ResumeTiming();
      timeOurs();
    }
    oursFirst = !oursFirst;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * copyBytes());
  // A ratio of summed wall times: 3 s against 2 s gives 1.5, and below 1 the recorder was faster.
  state.counters["vs_baseline"] = ours / curl;
}
// Two iterations let each side go first once; an odd count would favour one order.
BENCHMARK(BM_RecordDirectCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

QByteArray be32(std::uint32_t v) {
  QByteArray b(4, 0);
  // Filled from the last byte backwards to get big-endian order: 90000 becomes 00 01 5F 90.
  for (int i = 3; i >= 0; --i, v >>= 8) b[i] = static_cast<char>(v & 0xFF);
  return b;
}
// The length field counts its own four bytes and the four of the type, so an empty payload gives a
// box of 8. The type must be exactly four characters.
QByteArray box(const QByteArray &type, const QByteArray &payload) {
  return be32(8 + payload.size()) + type + payload;
}

// One fragment: moof/traf with tfhd and tfdt, then a 256 KiB mdat.
QByteArray segment(std::uint32_t time) {
  // Inner boxes are built first because each parent's length includes its children: tfhd and tfdt
  // take 16 bytes each, so traf is 40 and moof, with mfhd, is 64.
  return box("sidx", QByteArray(24, 0)) +
         box("moof", box("mfhd", be32(0) + be32(time)) +
                         box("traf", box("tfhd", be32(0) + be32(1)) + box("tfdt", be32(0) + be32(time)))) +
         box("mdat", QByteArray(256 * 1024, '\x01'));
}

void BM_RecordHlsFmp4(benchmark::State &state) {
  constexpr int kSegments = 300;
  QTemporaryDir dir;
  test::HttpServer server;
  QByteArray list = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MAP:URI=\"init.mp4\"\n";
  std::vector<QByteArray> segments;
  for (int i = 0; i < kSegments; ++i) {
    // Times start away from zero and rise by 9000, from 90000 to 2,781,000 for the last segment.
    segments.push_back(segment(90000 + 9000 * static_cast<std::uint32_t>(i)));
    server.route("/s" + QByteArray::number(i) + ".m4s", {.body = segments.back()});
    list += "#EXTINF:1,\ns" + QByteArray::number(i) + ".m4s\n";
  }
  // HLS clients treat a list without this tag as live and keep reloading it, so the recording
  // would have no natural end.
  list += "#EXT-X-ENDLIST\n";
  server.route("/init.mp4", {.body = box("ftyp", "iso6") + box("moov", {})});
  server.route("/index.m3u8", {.body = list});
  double total = 0;
  double rebasing = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    StreamRecorder recorder;
    const QString path =
        recorder.record(server.url("/index.m3u8").toString(), dir.filePath("out"), {}).result();
    total += static_cast<double>(t.nsecsElapsed());
    state.PauseTiming();
    QFile::remove(path);
    Fmp4Rebaser rebaser;
    // Copying the vector only shares the buffers. Detached copies keep the originals unchanged for
    // the next iteration.
    std::vector<QByteArray> copies = segments;
    for (QByteArray &c : copies) c.detach();  // the copy is not part of rebasing
    QElapsedTimer r;
    r.start();
    for (QByteArray &s : copies) rebaser.rebase(s);
    rebasing += static_cast<double>(r.nsecsElapsed());
    state.ResumeTiming();
  }
  state.counters["rebase_share_percent"] = 100.0 * rebasing / total;
}
BENCHMARK(BM_RecordHlsFmp4)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RecordFourAtOnce(benchmark::State &state) {
  QTemporaryDir dir;
  test::HttpServer server;
  // A quarter of the size for each of four recordings keeps the total equal to the direct copy: 4
  // x 64 MiB by default.
  server.serveFile("/stream.ts", makeFile(dir, copyBytes() / 4), "video/mp2t");
  for (auto _ : state) {
    // The recorders must live until their futures finish, so they are held for the whole
    // iteration.
    std::vector<std::unique_ptr<StreamRecorder>> recorders;
    std::vector<QFuture<QString>> runs;
    for (int i = 0; i < 4; ++i) {
      recorders.push_back(std::make_unique<StreamRecorder>());
      runs.push_back(recorders.back()->record(server.url("/stream.ts").toString(),
                                              dir.filePath(QStringLiteral("four%1").arg(i)), {}));
    }
    // All four are already running here, so waiting in order costs no more than the slowest one.
    for (QFuture<QString> &run : runs) QFile::remove(run.result());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (copyBytes() / 4) * 4);
}
BENCHMARK(BM_RecordFourAtOnce)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace solvane

// Guide reading, storing and matching on generated data.
//
// Sizes: by default small guides (a fiftieth), so the CTest run stays
// short. With SOLVANE_BENCH_FULL=1 the guides are real-sized: 2,000 channels
// over 10 days (about 150 MB) to read; 2,000 and 6,400 channels over the
// 3-day window to store.

#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"
#include "data/epg/epg_match.h"
#include "data/epg/epg_stage.h"
#include "data/epg/xmltv_parser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>

#include "support/peak_memory.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

using namespace solvane;

namespace {

bool fullSize() { return qEnvironmentVariableIntValue("SOLVANE_BENCH_FULL") == 1; }

QTemporaryDir &workDir() {
  static QTemporaryDir dir;
  return dir;
}

std::string stamp(const QDateTime &t) {
  return t.toUTC().toString("yyyyMMddHHmmss").toStdString() + " +0000";
}

// A guide of `channels` channels, half-hour programmes from one day back to
// nine days ahead, written once per size.
QString guideFile(int channels) {
  static std::map<int, QString> made;
  if (auto it = made.find(channels); it != made.end()) return it->second;
  const QString path = workDir().filePath(QStringLiteral("guide_%1.xml").arg(channels));
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv "
         "generator-info-name=\"bench\">\n";
  for (int c = 0; c < channels; ++c) {
    out << "  <channel id=\"ch" << c << ".il\">\n    <display-name lang=\"he\">ערוץ " << c
        << "</display-name>\n    <display-name lang=\"en\">Channel " << c << " HD</display-name>\n"
        << "    <icon src=\"http://logos.example/ch" << c << ".png\"/>\n  </channel>\n";
  }
  const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
  const int slotCount = 10 * 48;
  std::vector<std::string> stamps;
  stamps.reserve(slotCount + 1);
  for (int s = 0; s <= slotCount; ++s) stamps.push_back(stamp(base.addSecs(s * 1800)));
  for (int c = 0; c < channels; ++c) {
    for (int s = 0; s < slotCount; ++s) {
      out << "  <programme start=\"" << stamps[s] << "\" stop=\"" << stamps[s + 1] << "\" channel=\"ch" << c
          << ".il\">\n    <title>Show " << s << " &amp; co</title>\n"
          << "    <desc>Episode " << s << ".</desc>\n  </programme>\n";
    }
  }
  out << "</tv>\n";
  out.close();
  made[channels] = path;
  return path;
}

class Discard final : public XmltvSink {
 public:
  std::int64_t items = 0;
  void channel(XmltvChannel &&) override { ++items; }
  void programme(XmltvProgramme &&) override { ++items; }
};

// A bare SAX2 pass with empty handlers over the same bytes, read the same way.
double bareSaxSeconds(const QString &path) {
  QElapsedTimer t;
  t.start();
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  xmlSAXVersion(&sax, 2);
  sax.startElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **,
                          int, int, const xmlChar **) {};
  sax.endElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *) {};
  sax.characters = [](void *, const xmlChar *, int) {};
  sax.externalSubset = nullptr;
  sax.startDocument = nullptr;
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_COMPACT);
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  std::string buf(256 * 1024, '\0');
  while (true) {
    const qint64 n = f.read(buf.data(), static_cast<qint64>(buf.size()));
    xmlParseChunk(ctxt, buf.data(), static_cast<int>(std::max<qint64>(n, 0)), n <= 0);
    if (n <= 0) break;
  }
  xmlFreeParserCtxt(ctxt);
  return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// The window a refresh uses without catch-up: 6 hours back, 3 days ahead.
std::pair<QDateTime, QDateTime> window() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return {now.addSecs(-6 * 3600), now.addSecs(3 * 86400)};
}

int channelsFor(const benchmark::State &state) {
  return fullSize() ? static_cast<int>(state.range(0)) : static_cast<int>(state.range(0)) / 50;
}

void BM_XmltvParse(benchmark::State &state) {
  const QString path = guideFile(channelsFor(state));
  const auto [from, to] = window();
  double ours = 0, bare = 1e9;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    Discard sink;
    parseXmltvFile(path, from, to, sink);
    const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
    ours += s;
    bare = std::min(bare, bareSaxSeconds(path));
    state.SetIterationTime(s);
    benchmark::DoNotOptimize(sink.items);
  }
  state.counters["vs_baseline"] = ours / static_cast<double>(state.iterations()) / bare;
  state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
  state.counters["MB_per_s"] =
      static_cast<double>(QFileInfo(path).size()) * static_cast<double>(state.iterations()) / 1e6 / ours;
}
BENCHMARK(BM_XmltvParse)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A guide of `channels` channels with half-hour programmes that all lie in
// the refresh window (6 hours back, 3 days ahead), written once per size.
QString windowGuideFile(int channels) {
  static std::map<int, QString> made;
  if (auto it = made.find(channels); it != made.end()) return it->second;
  const QString path = workDir().filePath(QStringLiteral("window_%1.xml").arg(channels));
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"bench\">\n";
  for (int c = 0; c < channels; ++c) {
    out << "  <channel id=\"ch" << c << ".il\">\n    <display-name lang=\"en\">Channel " << c
        << " HD</display-name>\n    <icon src=\"http://logos.example/ch" << c << ".png\"/>\n  </channel>\n";
  }
  const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-6 * 3600 + 60);
  const int slotCount = (6 + 72) * 2 - 1;
  std::vector<std::string> stamps;
  for (int s = 0; s <= slotCount; ++s) stamps.push_back(stamp(base.addSecs(s * 1800)));
  for (int c = 0; c < channels; ++c) {
    for (int s = 0; s < slotCount; ++s) {
      out << "  <programme start=\"" << stamps[s] << "\" stop=\"" << stamps[s + 1] << "\" channel=\"ch" << c
          << ".il\">\n    <title>Show " << s << " &amp; co</title>\n"
          << "    <desc>Episode " << s << " of a long running series.</desc>\n"
          << "    <category>Series</category>\n  </programme>\n";
    }
  }
  out << "</tv>\n";
  out.close();
  made[channels] = path;
  return path;
}

// Reads the channel list every few milliseconds while it runs and keeps the
// longest wait for an answer.
class ChannelReader {
 public:
  explicit ChannelReader(AppDatabase &db) : db_(db), thread_([this] { run(); }) {}
  ~ChannelReader() { stop(); }
  ChannelReader(const ChannelReader &) = delete;
  ChannelReader &operator=(const ChannelReader &) = delete;
  double stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    return maxWaitMs_;
  }

 private:
  void run() {
    while (!stopping_) {
      QElapsedTimer t;
      t.start();
      db_.allChannels().waitForFinished();
      maxWaitMs_ = std::max(maxWaitMs_, static_cast<double>(t.nsecsElapsed()) / 1e6);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  AppDatabase &db_;
  std::atomic<bool> stopping_{false};
  double maxWaitMs_ = 0;
  std::thread thread_;
};

// The bare SAX2 pass as a stable floor: the fastest of `passes` passes, since
// one pass is short enough that the machine's load moves it by half.
double fastestBareSax(const QString &path, int passes) {
  double best = bareSaxSeconds(path);
  for (int i = 1; i < passes; ++i) best = std::min(best, bareSaxSeconds(path));
  return best;
}

// Storing a guide of a 3-day window: 2,000 channels (about 310,000
// programmes, a real provider guide) and 6,400 (about a million). Second
// argument 1: a refresh that replaces the same address's stored guide (the
// normal case), timed from reading the file to the removal of the replaced
// guide; 0: a first import into an empty database. The baseline is the
// fastest of the bare SAX2 passes over the same bytes in the same run.
void BM_GuideImport(benchmark::State &state) {
  const QString path = windowGuideFile(channelsFor(state));
  const bool refresh = state.range(1) != 0;
  const auto [from, to] = window();
  const QString url = QStringLiteral("http://guides.example/big.xml");
  int round = 0;
  const auto openDatabase = [&] {
    auto db = std::make_unique<AppDatabase>(workDir().filePath(
        QStringLiteral("import_%1_%2_%3.sqlite").arg(state.range(0)).arg(refresh).arg(round++)));
    const std::int64_t sourceId = db->addSource(SourcesCompanion::insert(QStringLiteral("list"))).result();
    std::vector<ChannelsCompanion> channels;
    for (int i = 0; i < 200; ++i)
      channels.push_back(ChannelsCompanion::insert(sourceId, i, QStringLiteral("Channel %1").arg(i),
                                                   QStringLiteral("http://stream.example/%1").arg(i)));
    db->replaceChannels(sourceId, std::move(channels)).waitForFinished();
    return db;
  };
  std::unique_ptr<AppDatabase> db = openDatabase();
  StoredGuide stored;
  if (refresh) stored = storeXmltvFile(*db, url, path, from, to);  // the guide being replaced
  double ours = 0, bare = 1e9, maxWaitMs = 0, peakMb = 0;
  double freeMb = 0, fileMb = 0, logMb = 0, giveBackMs = 0, giveBackWaitMs = 0, keptFileMb = 0, keptLogMb = 0;
  const auto sizeMb = [](const QString &file) { return static_cast<double>(QFileInfo(file).size()) / 1e6; };
  for (auto _ : state) {
    if (!refresh && round > 1) {
      const QString old = db->filePath();
      db.reset();
      for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(old + QLatin1String(suffix));
      db = openDatabase();
    }
    ++round;
    const std::int64_t before = bench::statusKb("VmRSS:");
    bench::resetPeak();
    ChannelReader reader(*db);
    QElapsedTimer t;
    t.start();
    stored = storeXmltvFile(*db, url, path, from, to);
    const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
    maxWaitMs = std::max(maxWaitMs, reader.stop());
    peakMb = std::max(peakMb, static_cast<double>(bench::statusKb("VmHWM:") - before) / 1024.0);
    ours += s;
    if (refresh) {
      // The refresh's last step, after the timed part: the replaced guide's
      // pages go back to the disk.
      freeMb = static_cast<double>(db->runJob<std::int64_t>([](dbdetail::SqliteDb &d) {
                                       auto st = d.prepare("PRAGMA freelist_count");
                                       return st.step() ? st.int64(0) * 4096 : 0;
                                     }).result()) /
               1e6;
      fileMb = sizeMb(db->filePath());
      logMb = sizeMb(db->filePath() + QStringLiteral("-wal"));
      ChannelReader during(*db);
      QElapsedTimer g;
      g.start();
      giveSpaceBack(*db);
      giveBackMs = static_cast<double>(g.nsecsElapsed()) / 1e6;
      giveBackWaitMs = std::max(giveBackWaitMs, during.stop());
      keptFileMb = sizeMb(db->filePath());
      keptLogMb = sizeMb(db->filePath() + QStringLiteral("-wal"));
    }
    bare = std::min(bare, fastestBareSax(path, 3));
    state.SetIterationTime(s);
  }
  state.counters["vs_baseline"] = ours / static_cast<double>(state.iterations()) / bare;
  state.counters["bare_ms"] = bare * 1000;
  state.counters["max_wait_ms"] = maxWaitMs;
  state.counters["peak_growth_MB"] = peakMb;
  state.counters["programmes"] = static_cast<double>(stored.programmes);
  state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
  if (refresh) {
    state.counters["free_MB_before"] = freeMb;
    state.counters["file_MB_before"] = fileMb;
    state.counters["log_MB_before"] = logMb;
    state.counters["give_back_ms"] = giveBackMs;
    state.counters["give_back_max_wait_ms"] = giveBackWaitMs;
    state.counters["file_MB_after"] = keptFileMb;
    state.counters["log_MB_after"] = keptLogMb;
  }
}
BENCHMARK(BM_GuideImport)
    ->ArgNames({"channels", "refresh"})
    ->ArgsProduct({{2000, 6400}, {0, 1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

MergedChannelList mergedChannels(int count) {
  MergedChannelList out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto row = std::make_shared<Channel>();
    row->setName((i % 3 == 0) ? QStringLiteral("Channel %1 HD").arg(i % 6000)
                              : QStringLiteral("Other %1").arg(i));
    row->setUrl(QStringLiteral("http://stream.example/%1").arg(i));
    if (i % 2 == 0) row->setTvgId(QStringLiteral("ch%1.il@HD").arg(i % 7000));
    auto m = std::make_shared<MergedChannel>();
    m->key = QStringLiteral("k%1").arg(i);
    m->name = row->name().toString();
    m->links.push_back(StreamLink{row, nullptr});
    out.push_back(m);
  }
  return out;
}

void BM_EpgMatch(benchmark::State &state) {
  std::vector<EpgChannel> guide;
  for (int i = 0; i < 5000; ++i) {
    guide.push_back(EpgChannel{QStringLiteral("ch%1.il").arg(i),
                               QStringLiteral("ערוץ %1\nChannel %1 HD").arg(i), std::nullopt,
                               QStringLiteral("http://g.xml")});
  }
  const MergedChannelList channels = mergedChannels(20000);
  int matched = 0;
  for (auto _ : state) {
    const EpgIndex index = EpgIndex::build(guide);
    matched = 0;
    for (const MergedChannelPtr &c : channels) matched += matchEpgChannel(*c, index, {}, {}).has_value();
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = matched;
}
BENCHMARK(BM_EpgMatch)->Unit(benchmark::kMillisecond);

}  // namespace

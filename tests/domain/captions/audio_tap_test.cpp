/*
 * Follows sound from raw 16-bit bytes to blocks of float samples. The conversion is tried alone
 * first, then through a tap: start gives it a file, poll reads what has been added there, and
 * whole samples leave through a signal that the fixture collects and counts. Two tests append the
 * bytes themselves, with an address that plays nothing; the last sends a real HLS stream through a
 * local server.
 */
#include "domain/captions/audio_tap.h"

#include "data/speech/speech_clip.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

TEST(Pcm16ToFloat, Table) {
  struct Case {
    QByteArray in;
    QVector<float> out;
  };
  // Two bytes make a signed sample, low byte first, divided by 32768. 00 40 is 0x4000, 16384, so
  // 0.5; 00 C0 is -16384, so -0.5; 00 80 is -32768, so -1. The 07 left at the end is dropped.
  const Case cases[] = {
      {QByteArray(), {}},
      {QByteArray("\x01", 1), {}},  // an odd last byte is not a sample
      {QByteArray("\x00\x40", 2), {0.5f}},
      {QByteArray("\x00\xC0\xFF\x7F\x00\x80\x07", 7), {-0.5f, 32767.0f / 32768.0f, -1.0f}},
  };
  for (const Case &c : cases) EXPECT_EQ(pcm16ToFloat(c.in), c.out);
}

class AudioTapTest : public ::testing::Test {
 protected:
  AudioTapTest() : tap([this](const QString &line) { logLines << line; }) {
    QObject::connect(&tap, &AudioTapHandle::samples, [this](const QVector<float> &block) {
      blocks.push_back(block);
      total += block.size();
    });
  }
  // The signal handler writes to blocks and total, which are declared after the tap and so
  // destroyed before it. The tap must therefore be finished here, while they still exist.
  ~AudioTapTest() override { test::await(tap.dispose()); }

  test::HttpServer server;
  AudioTap tap;
  QStringList logLines;
  std::vector<QVector<float>> blocks;
  qsizetype total = 0;
};

TEST_F(AudioTapTest, SendsOnlyWholeSamplesAndCarriesTheOddByte) {
  test::await(tap.start(server.url("/missing.ts").toString(), {}));  // plays nothing
  const QString path = tap.filePath();
  ASSERT_FALSE(path.isEmpty());
  // Private: a folder of its own, readable by the user only.
  EXPECT_NE(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
  EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
            0);
  EXPECT_EQ(QFileInfo(path).fileName(), "sv_captions_audio.pcm");

  QFile writer(path);
  ASSERT_TRUE(writer.open(QIODevice::Append));
  // Half a sample, so the poll gives nothing. With the next three bytes the file reads 00 40 00
  // C0, which is 0.5 and -0.5; losing the held byte would shift both.
  writer.write("\x00", 1);
  writer.flush();
  tap.poll();
  EXPECT_EQ(total, 0);
  writer.write("\x40\x00\xC0", 3);
  writer.flush();
  ASSERT_TRUE(test::waitUntil([&] { return total == 2; }));
  EXPECT_EQ(blocks.back(), (QVector<float>{0.5f, -0.5f}));

  test::await(tap.stop());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
}

TEST_F(AudioTapTest, StartsAFreshFileOnceTheLimitIsPassed) {
  // With an hour between polls, the single call to poll below does the reading.
  AudioTap small([](const QString &) {}, {.pollInterval = std::chrono::hours(1), .reopenAfter = 64});
  qsizetype got = 0;
  QObject::connect(&small, &AudioTapHandle::samples, [&](const QVector<float> &b) { got += b.size(); });
  test::await(small.start(server.url("/missing.ts").toString(), {}));
  const QString first = small.filePath();
  QFile writer(first);
  ASSERT_TRUE(writer.open(QIODevice::Append));
  writer.write(QByteArray(100, '\0'));
  writer.close();
  small.poll();
  // All 100 bytes are delivered as 50 samples, though the limit is 64: the rest is read before the
  // file is replaced.
  EXPECT_EQ(got, 50);
  EXPECT_NE(small.filePath(), first);
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_EQ(QFileInfo(small.filePath()).size(), 0);
  test::await(small.dispose());
}

TEST_F(AudioTapTest, DeliversTheWholeSoundOfAnHlsStream) {
  SOLVANE_REQUIRE(test::haveSpeechTools(), "espeak-ng and sox not installed (scripts/install-deps)");
  test::TempDir dir;
  const QString raw =
      test::makeSpeechClip(dir.path(), {"Good evening, here are the news.", "It will rain."}, true);
  ASSERT_FALSE(raw.isEmpty());
  const qsizetype expected = QFileInfo(raw).size() / 2;
  ASSERT_TRUE(
      test::runTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", dir.file("speech.wav"),
                               "-c:a", "aac", "-f", "hls", "-hls_time", "2", "-hls_list_size", "0",
                               "-hls_segment_filename", dir.file("s_%03d.ts"), dir.file("speech.m3u8")}));
  for (const QString &f : QDir(dir.path()).entryList({"*.ts", "*.m3u8"}, QDir::Files))
    server.serveFile("/hls/" + f.toUtf8(), dir.file(f),
                     f.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");

  test::await(tap.start(server.url("/hls/speech.m3u8").toString(), {{"Referer", "http://guide/"}}));
  ASSERT_TRUE(test::waitUntil([&] { return total >= expected * 9 / 10; }, 60s))
      << total << " of " << expected;
  // Let it finish: the count stops growing once the stream has ended.
  for (qsizetype last = -1; last != total;) {
    // Starting from -1 makes the loop run at least once. It ends when 1.5 seconds pass without a
    // new sample.
    last = total;
    test::waitUntil([&] { return total != last; }, 1500ms);
  }
  EXPECT_LE(total, expected * 11 / 10);
  EXPECT_EQ(server.requestsTo("/hls/speech.m3u8").at(0).header("Referer"), "http://guide/");
  for (const auto &block : blocks)
    for (float v : block) ASSERT_TRUE(v >= -1.0f && v < 1.0f);
}

}  // namespace
}  // namespace solvane

/*
 * Plays generated media through FilePlayerController and checks length, position, playing state
 * and errors as the engine reports them. Each test gives the controller a url and then starts it;
 * results arrive later, so state is polled with waitUntil instead of being read straight after a
 * call. The ffmpeg program makes the clips and must be on the path with libx264. One test goes the
 * longer way: it serves a joined playlist over HTTP, records it with StreamRecorder and plays the
 * recording.
 */
#include "features/recordings/file_player_controller.h"

#include "data/recorder/stream_recorder.h"
#include "media/media_player.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

TEST(FilePlayer, PlaysAThreeSecondFileWithItsDuration) {
  // Declared before the player, so the player is destroyed first and the folder with its file is
  // removed after it.
  QTemporaryDir dir;
  // Recordings are named after their channel: blanks and any script.
  const QString file = dir.filePath(QStringLiteral("three seconds כאן.mp4"));
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=160x120:rate=25:duration=3", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", file});
  ASSERT_TRUE(ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0)
      << ffmpeg.readAllStandardError().toStdString();

  std::vector<bool> screenLock;
  // Each change of the screen lock is appended, so the vector shows repeated or missing switches
  // as well as the final state.
  ScreenAwake::instance().setSwitch([&](bool on) { screenLock.push_back(on); });
  // Null outputs let the engine run without a display or a sound device.
  FilePlayerController player(PlayerOptions{.videoOutput = "null", .audioOutput = "null"}, nullptr);
  player.setUrl(QUrl::fromLocalFile(file).toString());
  // Nothing is known before the file opens: the slider stays disabled.
  EXPECT_EQ(player.duration(), 0);
  EXPECT_EQ(player.durationText(), "00:00");
  player.start();
  // Length and playing state can arrive in either order, so both are awaited together.
  ASSERT_TRUE(test::waitUntil([&] { return player.duration() > 0 && player.playing(); }, 30s));
  // 75 frames at 25 per second make 3000 ms; the margin of 100 ms is two and a half frames.
  EXPECT_NEAR(player.duration(), 3000, 100);
  EXPECT_EQ(player.durationText(), "00:03");
  EXPECT_LE(player.position(), player.duration());
  EXPECT_EQ(screenLock, std::vector<bool>{true});  // the screen stays awake while it plays

  player.playOrPause();
  ASSERT_TRUE(test::waitUntil([&] { return !player.playing(); }));
  // The hold on the screen may be released a little after the playing state changes, so it has its
  // own wait.
  EXPECT_TRUE(test::waitUntil([&] { return ScreenAwake::instance().holders() == 0; }));
  player.seek(2000);
  // The player is paused, so the position can only get here by the seek and does not drift on
  // afterwards.
  EXPECT_TRUE(test::waitUntil([&] { return player.position() >= 1900; }, 10s)) << player.position();
  player.playOrPause();
  ASSERT_TRUE(test::waitUntil([&] { return player.playing(); }));
  EXPECT_EQ(ScreenAwake::instance().holders(), 1);
  player.end();
  // Ending gives up the engine, so a pointer taken from mediaPlayer() earlier must not be used
  // after this.
  EXPECT_EQ(player.mediaPlayer(), nullptr);
  // In order: start, pause, play again, end. Ending while playing must release the screen too.
  EXPECT_EQ(screenLock, (std::vector<bool>{true, false, true, false}));
  // The switch belongs to a shared instance and captures the local vector by reference, so it is
  // cleared before that vector goes away.
  ScreenAwake::instance().setSwitch({});
}

// At its end a file keeps its length and position; Play starts it again
// from the start, and a seek opens it again paused at that point.
TEST(FilePlayer, AFileAtItsEndPlaysAgainAndSeeks) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("short.mp4"));
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=160x120:rate=25:duration=2", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", file});
  ASSERT_TRUE(ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0)
      << ffmpeg.readAllStandardError().toStdString();

  FilePlayerController player(PlayerOptions{.videoOutput = "null", .audioOutput = "null"}, nullptr);
  // The same engine object is watched through all three ends, so replaying and seeking must reopen
  // the file in it and not replace it; otherwise the count would stop.
  auto *engine = qobject_cast<MediaPlayer *>(player.mediaPlayer());
  int ends = 0;
  QObject::connect(engine, &MediaPlayer::endReached, [&] { ++ends; });
  player.setUrl(QUrl::fromLocalFile(file).toString());
  player.start();
  ASSERT_TRUE(test::waitUntil([&] { return ends == 1; }, 30s));
  // The end signal and the playing flag are separate, so the flag may still be set when the count
  // rises.
  ASSERT_TRUE(test::waitUntil([&] { return !player.playing(); }));
  EXPECT_NEAR(player.duration(), 2000, 100);
  EXPECT_EQ(player.durationText(), "00:02");
  EXPECT_GE(player.position(), 1800);
  // The text drops the fraction of a second. The last of 50 frames begins at 49 × 40 = 1960 ms,
  // which reads "00:01" although the length reads "00:02".
  EXPECT_EQ(player.positionText(), "00:01");

  player.playOrPause();
  ASSERT_TRUE(test::waitUntil([&] { return player.playing(); }));
  // Tells a real restart from the old position near 1960 ms.
  EXPECT_LT(player.position(), 1000);
  ASSERT_TRUE(test::waitUntil([&] { return ends == 2; }, 30s));

  player.seek(1000);
  // The window is closed on both sides: a plain "at least 900" would already hold for the position
  // left over from the end.
  ASSERT_TRUE(test::waitUntil([&] { return std::abs(player.position() - 1000) < 100; }, 10s))
      << player.position();
  EXPECT_FALSE(player.playing());
  EXPECT_NEAR(player.duration(), 2000, 100);
  // Paused in the middle, Play goes on from there.
  player.playOrPause();
  ASSERT_TRUE(test::waitUntil([&] { return player.playing(); }));
  // A start from zero would show a position below this.
  EXPECT_GE(player.position(), 900);
  ASSERT_TRUE(test::waitUntil([&] { return ends == 3; }, 30s));
}

// A live stream whose timestamps restart at a discontinuity: two ffmpeg runs
// of four seconds each, both starting at zero, joined in one playlist. Its
// recording plays as eight seconds, and a seek lands in the second run.
TEST(FilePlayer, ARecordingAcrossADiscontinuityPlaysAndSeeksAsOne) {
  for (const bool fmp4 : {false, true}) {
    SCOPED_TRACE(fmp4 ? "fragmented MP4" : "MPEG-TS");
    QTemporaryDir dir;
    test::HttpServer server;
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n";
    for (const QString &part : {QStringLiteral("a"), QStringLiteral("b")}) {
      const QString folder = dir.filePath(part);
      ASSERT_TRUE(QDir().mkpath(folder));
      // At 10 frames per second, a keyframe every 10 frames lets each one-second segment begin on
      // a keyframe. List size 0 keeps all segments in the playlist.
      QStringList args{"-v",
                       "error",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc=duration=4:size=160x120:rate=10",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:duration=4",
                       "-c:v",
                       "libx264",
                       "-g",
                       "10",
                       "-pix_fmt",
                       "yuv420p",
                       "-c:a",
                       "aac",
                       "-f",
                       "hls",
                       "-hls_time",
                       "1",
                       "-hls_list_size",
                       "0",
                       "-hls_segment_filename",
                       folder + (fmp4 ? "/s%d.m4s" : "/s%d.ts")};
      if (fmp4)
        args << "-hls_segment_type"
             << "fmp4"
             << "-hls_fmp4_init_filename"
             << "init.mp4";
      ASSERT_EQ(QProcess::execute("ffmpeg", args << folder + "/index.m3u8"), 0);
      // Both runs have the same settings, so the first run's init segment serves both.
      if (part == QLatin1String("a") && fmp4) {
        // The map tag applies to the segments that follow it, so it is written once, ahead of the
        // first run's segments.
        server.serveFile("/a/init.mp4", folder + "/init.mp4");
        playlist += "#EXT-X-MAP:URI=\"a/init.mp4\"\n";
      }
      // The tag belongs to the segment after it, so it must come before the second run's first
      // entry.
      if (part == QLatin1String("b")) playlist += "#EXT-X-DISCONTINUITY\n";
      QFile index(folder + "/index.m3u8");
      ASSERT_TRUE(index.open(QIODevice::ReadOnly));
      // Only durations and segment names are carried over. Each run's own header and end tag are
      // dropped, since an end tag after the first run would close the joined playlist halfway.
      for (const QByteArray &line : index.readAll().split('\n')) {
        if (line.startsWith("#EXTINF")) {
          playlist += line + "\n";
        } else if (!line.isEmpty() && !line.startsWith('#')) {
          // Both runs number their segments alike, so the folder letter keeps them apart: "s0.ts"
          // becomes "a/s0.ts", which resolves against /live.m3u8 to /a/s0.ts.
          const QByteArray name = part.toLatin1() + "/" + line;
          server.serveFile("/" + name, folder + "/" + QString::fromLatin1(line));
          playlist += name + "\n";
        }
      }
    }
    // The end tag marks the playlist as complete, so there are no later segments to wait for.
    server.route("/live.m3u8", {.body = playlist + "#EXT-X-ENDLIST\n"});
    StreamRecorder recorder;
    const QString path =
        test::await(recorder.record(server.url("/live.m3u8").toString(), dir.filePath("recording"), {}));
    QProcess decode;
    decode.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    ASSERT_TRUE(decode.waitForFinished(60'000));
    EXPECT_EQ(decode.exitCode(), 0);
    // ffmpeg can report damaged frames and still exit with 0, so its error output must be empty as
    // well.
    EXPECT_EQ(decode.readAllStandardError().toStdString(), "");

    FilePlayerController player(PlayerOptions{.videoOutput = "null", .audioOutput = "null"}, nullptr);
    player.setUrl(QUrl::fromLocalFile(path).toString());
    player.start();
    ASSERT_TRUE(test::waitUntil([&] { return player.duration() > 0 && player.playing(); }, 30s));
    // Two runs of 4 s. Without a continuous time line the length would not come out near 8000.
    EXPECT_NEAR(player.duration(), 8000, 400);
    player.playOrPause();
    ASSERT_TRUE(test::waitUntil([&] { return !player.playing(); }));
    // Two seconds into the second run. Pausing first keeps playback from carrying the position
    // into the accepted range by itself.
    player.seek(6000);
    EXPECT_TRUE(test::waitUntil([&] { return player.position() >= 5800; }, 10s)) << player.position();
    EXPECT_LE(player.position(), 6500);
    player.end();
  }
}

// The file player opens local files, but never the engine's own protocols.
TEST(FilePlayer, RefusesEngineProtocolsAndMissingFiles) {
  QTemporaryDir dir;
  // The list really exists, so the two cases that use it cannot pass merely because a file is
  // missing.
  QFile list(dir.filePath("list.edl"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("# mpv EDL v0\n");
  list.close();
  for (const QString &url :
       {QStringLiteral("av://lavfi:testsrc=size=160x120:rate=25"), QStringLiteral("edl://") + list.fileName(),
        QUrl::fromLocalFile(dir.filePath("missing.ts")).toString(), dir.filePath("list.edl")}) {
    SCOPED_TRACE(url.toStdString());
    FilePlayerController player(PlayerOptions{.videoOutput = "null", .audioOutput = "null"}, nullptr);
    QStringList errors;
    // Connected before the url is set, so an error raised during setUrl or start is not lost.
    QObject::connect(qobject_cast<MediaPlayer *>(player.mediaPlayer()), &MediaPlayer::errorOccurred,
                     [&](const QString &m) { errors << m; });
    player.setUrl(url);
    player.start();
    ASSERT_TRUE(test::waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.first().contains(QStringLiteral("not available"))) << errors.first().toStdString();
    EXPECT_FALSE(player.playing());
  }
}

}  // namespace
}  // namespace solvane

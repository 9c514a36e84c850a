#include "features/recordings/file_player_controller.h"

#include "media/media_player.h"
#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

TEST(FilePlayer, PlaysAThreeSecondFileWithItsDuration) {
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
  ScreenAwake::instance().setSwitch([&](bool on) { screenLock.push_back(on); });
  FilePlayerController player(PlayerOptions{.videoOutput = "null", .audioOutput = "null"}, nullptr);
  player.setUrl(QUrl::fromLocalFile(file).toString());
  // Nothing is known before the file opens: the slider stays disabled.
  EXPECT_EQ(player.duration(), 0);
  EXPECT_EQ(player.durationText(), "00:00");
  player.start();
  ASSERT_TRUE(test::waitUntil([&] { return player.duration() > 0 && player.playing(); }, 30s));
  EXPECT_NEAR(player.duration(), 3000, 100);
  EXPECT_EQ(player.durationText(), "00:03");
  EXPECT_LE(player.position(), player.duration());
  EXPECT_EQ(screenLock, std::vector<bool>{true});  // the screen stays awake while it plays

  player.playOrPause();
  ASSERT_TRUE(test::waitUntil([&] { return !player.playing(); }));
  EXPECT_TRUE(test::waitUntil([&] { return ScreenAwake::instance().holders() == 0; }));
  player.seek(2000);
  EXPECT_TRUE(test::waitUntil([&] { return player.position() >= 1900; }, 10s)) << player.position();
  player.playOrPause();
  ASSERT_TRUE(test::waitUntil([&] { return player.playing(); }));
  EXPECT_EQ(ScreenAwake::instance().holders(), 1);
  player.end();
  EXPECT_EQ(player.mediaPlayer(), nullptr);
  EXPECT_EQ(screenLock, (std::vector<bool>{true, false, true, false}));
  ScreenAwake::instance().setSwitch({});
}

// The file player opens local files, but never the engine's own protocols.
TEST(FilePlayer, RefusesEngineProtocolsAndMissingFiles) {
  QTemporaryDir dir;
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

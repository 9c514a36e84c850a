#pragma once

// Test streams made by ffmpeg into a temporary folder, once per process, and
// served from the loopback server: a test pattern with a tone as HLS with two
// variants ("/hls/master.m3u8"), plain MPEG-TS ("/clip.ts") and fragmented
// MP4 ("/clip.mp4").
// `twoColour()`, made apart on first use: a minute of a red top half over a
// blue bottom half, plain MPEG-TS without sound, to tell which way up a
// picture is drawn.
// `longHls()`, made apart on first use: the test pattern's two variants for
// two minutes, for a test whose steps may outlast the six-second clip on a
// loaded machine.

#include "support/http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace solvane::test {

class TestMedia {
 public:
  // Generated on first use; throws when ffmpeg is missing or fails.
  static const TestMedia &get() {
    static const TestMedia media;
    return media;
  }

  [[nodiscard]] QString path(const QString &name) const { return dir_.filePath(name); }

  // The file's path; throws when ffmpeg is missing or fails.
  static QString twoColour() {
    static const std::unique_ptr<QTemporaryDir> dir = [] {
      auto d = std::make_unique<QTemporaryDir>();
      if (!d->isValid()) throw std::runtime_error("no temporary folder");
      ffmpeg({"-f", "lavfi", "-i",
              "color=c=blue:size=320x240:rate=10:duration=60,drawbox=x=0:y=0:w=320:h=120:color=red:t=fill",
              "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p", "-f", "mpegts",
              d->filePath(QStringLiteral("two_colour.ts"))});
      return d;
    }();
    return dir->filePath(QStringLiteral("two_colour.ts"));
  }

  // The master playlist's path; its variants and segments lie beside it.
  // Throws when ffmpeg is missing or fails.
  static QString longHls() {
    static const std::unique_ptr<QTemporaryDir> dir = [] {
      auto d = std::make_unique<QTemporaryDir>();
      if (!d->isValid()) throw std::runtime_error("no temporary folder");
      const QStringList source = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=120",
                                  "-f", "lavfi", "-i", "sine=frequency=440:duration=120"};
      writeVariants(QDir(d->path()), source, QStringList{"-g", "10"});
      return d;
    }();
    return dir->filePath(QStringLiteral("master.m3u8"));
  }

  // Serves the files of the folder of `master` under `prefix` (such as "/hls/").
  static void serveFolder(HttpServer &server, const QByteArray &prefix, const QString &master) {
    const QDir folder = QFileInfo(master).dir();
    for (const auto &f : folder.entryList(QDir::Files)) {
      const QByteArray type =
          f.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t";
      server.serveFile(prefix + f.toUtf8(), folder.filePath(f), type);
    }
  }

  // Routes every file under "/hls/" and the two clips.
  void serve(HttpServer &server) const {
    const QDir hls(dir_.filePath(QStringLiteral("hls")));
    for (const auto &f : hls.entryList(QDir::Files)) {
      const QByteArray type =
          f.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t";
      server.serveFile("/hls/" + f.toUtf8(), hls.filePath(f), type);
    }
    server.serveFile("/clip.ts", path(QStringLiteral("clip.ts")), "video/mp2t");
    server.serveFile("/clip.mp4", path(QStringLiteral("clip.mp4")), "video/mp4");
  }

 private:
  TestMedia() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    QDir(dir_.path()).mkpath(QStringLiteral("hls"));
    const QStringList source = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6",
                                "-f", "lavfi", "-i", "sine=frequency=440:duration=6"};
    const QStringList codecs = {"-c:v",     "libx264", "-preset", "ultrafast", "-g",       "25",
                                "-pix_fmt", "yuv420p", "-c:a",    "aac",       "-shortest"};
    const QDir hls(path(QStringLiteral("hls")));
    writeVariants(hls, source, {"-g", "25"});
    ffmpeg(source + codecs + QStringList{"-f", "mpegts", path(QStringLiteral("clip.ts"))});
    ffmpeg(source + codecs +
           QStringList{"-movflags", "frag_keyframe+empty_moov+default_base_moof",
                       path(QStringLiteral("clip.mp4"))});
  }

  // "hi.m3u8" (320x240) and "lo.m3u8" (160x120) with one-second segments,
  // and "master.m3u8" naming both, into `folder`.
  static void writeVariants(const QDir &folder, const QStringList &source, const QStringList &gop) {
    const QStringList codecs = QStringList{"-c:v", "libx264", "-preset", "ultrafast"} + gop +
                               QStringList{"-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
    for (const auto &[name, size] : {std::pair{"hi", "320x240"}, std::pair{"lo", "160x120"}}) {
      ffmpeg(source + codecs +
             QStringList{"-s", size, "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                         "-hls_segment_filename", folder.filePath(QStringLiteral("%1_%03d.ts").arg(name)),
                         folder.filePath(QStringLiteral("%1.m3u8").arg(name))});
    }
    QFile master(folder.filePath(QStringLiteral("master.m3u8")));
    if (!master.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the master playlist");
    master.write(
        "#EXTM3U\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=600000,RESOLUTION=320x240\nhi.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120\nlo.m3u8\n");
  }

  static void ffmpeg(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(120'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      throw std::runtime_error("ffmpeg failed: " + p.readAllStandardError().toStdString());
    }
  }

  QTemporaryDir dir_;
};

}  // namespace solvane::test

#pragma once

// A live HLS channel on the loopback server: two-second segments that ffmpeg
// made once per process, published as a sliding window that grows with the
// wall clock ("/live/index.m3u8", no end list), or the whole set as an
// on-demand playlist with an end list ("/vod/index.m3u8"); `servePlaylist`
// puts either at another path as well. `goAway()` makes
// every later request of either answer 404, as a server that went away.
//
// The window grows by `segmentsPerSecond` (0.5 is real time); a test that
// plays faster (the engine's "speed") and grows the window as fast reaches a
// long back buffer in a few seconds.

#include "features/player/test_media.h"
#include "support/http_server.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace solvane::test {

class LiveHls {
 public:
  static constexpr int kSegmentSeconds = 2;
  static constexpr int kSegments = 60;
  static constexpr int kWindow = 6;

  struct Segments {
    QTemporaryDir dir;
    QList<QByteArray> files;
  };

  // Made on first use; throws when ffmpeg fails.
  static const Segments &segments() {
    static const std::unique_ptr<Segments> made = [] {
      auto s = std::make_unique<Segments>();
      if (!s->dir.isValid()) throw std::runtime_error("no temporary folder");
      const QString seconds = QString::number(kSegments * kSegmentSeconds);
      runFfmpeg({"-f",
                 "lavfi",
                 "-i",
                 "testsrc=size=160x120:rate=25:duration=" + seconds,
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:duration=" + seconds,
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-g",
                 "25",
                 "-pix_fmt",
                 "yuv420p",
                 "-c:a",
                 "aac",
                 "-shortest",
                 "-f",
                 "hls",
                 "-hls_time",
                 QString::number(kSegmentSeconds),
                 "-hls_list_size",
                 "0",
                 "-hls_segment_filename",
                 s->dir.filePath(QStringLiteral("s%03d.ts")),
                 s->dir.filePath(QStringLiteral("all.m3u8"))});
      for (int i = 0; i < kSegments; ++i) {
        QFile f(s->dir.filePath(QStringLiteral("s%1.ts").arg(i, 3, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("segment missing");
        s->files.append(f.readAll());
      }
      return s;
    }();
    return *made;
  }

  // The routes share the state, so a request the server answers after this
  // object is gone (the player reads on until it stops) finds it still there.
  LiveHls(HttpServer &server, double segmentsPerSecond = 0.5, int startAt = kWindow)
      : server_(server), state_(std::make_shared<State>(segmentsPerSecond, startAt)) {
    const Segments &s = segments();
    servePlaylist("/live/index.m3u8", false);
    servePlaylist("/vod/index.m3u8", true);
    for (int i = 0; i < kSegments; ++i) {
      const QByteArray name = "s" + QByteArray::number(i).rightJustified(3, '0') + ".ts";
      const QByteArray body = s.files[i];
      for (const char *dir : {"/live/", "/vod/"}) {
        server.route(dir + name, [state = state_, body](const RecordedRequest &) {
          if (state->gone) return Reply{.status = 404, .body = "gone"};
          return Reply{.body = body, .headers = {{"Content-Type", "video/mp2t"}}};
        });
      }
    }
  }

  // The number of segments the live playlist lists up to now.
  [[nodiscard]] int head() const { return state_->head(); }
  void goAway() { state_->gone = true; }
  // Its segments are named by absolute paths, so any path can serve it.
  void servePlaylist(const QByteArray &path, bool onDemand) {
    server_.route(path,
                  [state = state_, onDemand](const RecordedRequest &) { return playlist(*state, onDemand); });
  }

 private:
  static void runFfmpeg(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(120'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      throw std::runtime_error("ffmpeg failed: " + p.readAllStandardError().toStdString());
  }

  // The live window grows from the first request for it, so a player that is
  // slow to start on a loaded machine still finds a stream that goes on.
  struct State {
    State(double segmentsPerSecond, int startAt) : rate(segmentsPerSecond), startAt(startAt) {}
    [[nodiscard]] int head() const {
      const std::lock_guard lock(mutex);
      if (!clock.isValid()) return startAt;
      const int grown = startAt + static_cast<int>(static_cast<double>(clock.elapsed()) * rate / 1000.0);
      return std::min(grown, kSegments);
    }
    void tunedIn() const {
      const std::lock_guard lock(mutex);
      if (!clock.isValid()) clock.start();
    }
    const double rate;
    const int startAt;
    mutable std::mutex mutex;
    mutable QElapsedTimer clock;
    std::atomic<bool> gone{false};
  };

  [[nodiscard]] static Reply playlist(const State &state, bool onDemand) {
    if (state.gone) return Reply{.status = 404, .body = "gone"};
    if (!onDemand) state.tunedIn();
    const int end = onDemand ? kSegments : state.head();
    const int first = onDemand ? 0 : std::max(0, end - kWindow);
    QByteArray text =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number(kSegmentSeconds) +
        "\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + "\n";
    if (onDemand) text += "#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = first; i < end; ++i)
      text += "#EXTINF:" + QByteArray::number(kSegmentSeconds) + ".000000,\n" +
              (onDemand ? "/vod/s" : "/live/s") + QByteArray::number(i).rightJustified(3, '0') + ".ts\n";
    if (onDemand) text += "#EXT-X-ENDLIST\n";
    return Reply{.body = text, .headers = {{"Content-Type", "application/vnd.apple.mpegurl"}}};
  }

  HttpServer &server_;
  std::shared_ptr<State> state_;
};

}  // namespace solvane::test

// Time from opening a loopback HLS link to its first decoded frame through
// our player layer, beside a bare libmpv client with the same options in the
// same run; and the failover from a 404 first link to the second link's
// first frame.

#include "domain/player/channel_playback.h"
#include "features/player/fake_parts.h"
#include "features/player/test_media.h"
#include "media/media_player.h"
#include "media/mpv_player.h"
#include "support/http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <mpv/client.h>

#include <clocale>

namespace solvane {
namespace {

// Times the wait for a stream's first picture through the player layer, and sets it against a bare
// mpv handle reading the same address. The player's side runs the Qt event loop until a signal or
// state shows the start, while the bare side blocks on mpv's own event queue. Both read from one
// local server, started on first use, and start their clocks only after the players are set up.
// The player's seconds become the reported time; the bare seconds appear only in the counters.
PlayerOptions headless() {
  PlayerOptions o;
  o.videoOutput = QStringLiteral("null");
  o.audioOutput = QStringLiteral("null");
  return o;
}

// Tests the condition before the deadline, so one that already holds succeeds without handling
// events. Gives up after 30 seconds; events are handled on the calling thread, so callbacks
// delivered there may change what the condition reads.
bool pumpUntil(const std::function<bool()> &done) {
  QDeadlineTimer deadline(30'000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Made on the first call and never deleted, so no destructor runs at exit. Callers fetch their
// address before starting a clock, which keeps this setup out of the measured time.
test::HttpServer &server() {
  static test::HttpServer *s = [] {
    auto *made = new test::HttpServer;
    test::TestMedia::get().serve(*made);
    return made;
  }();
  return *s;
}

QByteArray hlsUrl() { return server().url(QStringLiteral("/hls/master.m3u8")).toString().toUtf8(); }

// A bare handle with the options our player sets, loadfile, then events
// until the first frame's parameters appear. Seconds from loadfile.
double bareFirstFrame() {
  // mpv_create returns null unless LC_NUMERIC is "C", and creating a Qt application may have set
  // the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle *h = mpv_create();
  // Set before mpv_initialize, because some options, such as load-scripts, have no effect later.
  // The demuxer limit is 64 * 1024 * 1024 bytes.
  for (const auto &[k, v] :
       {std::pair{"title", "Solvane"}, std::pair{"demuxer-max-bytes", "67108864"}, std::pair{"ytdl", "no"},
        std::pair{"load-scripts", "no"}, std::pair{"input-default-bindings", "no"}, std::pair{"vo", "null"},
        std::pair{"ao", "null"}, std::pair{"hwdec", "no"},
        std::pair{"demuxer-lavf-o", "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]"}}) {
    mpv_set_option_string(h, k, v);
  }
  mpv_request_log_messages(h, "error");
  mpv_initialize(h);
  mpv_observe_property(h, 1, "video-params/w", MPV_FORMAT_INT64);
  const QByteArray url = hlsUrl();
  const char *cmd[] = {"loadfile", url.constData(), nullptr};
  QElapsedTimer clock;
  clock.start();
  mpv_command_async(h, 0, cmd);
  double seconds = -1;
  while (clock.elapsed() < 30'000) {
    // Waits at most a second at a time, so the 30-second limit is checked even when no events
    // come. The event's data is valid only until the next call.
    const mpv_event *e = mpv_wait_event(h, 1.0);
    if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
      const auto *p = static_cast<const mpv_event_property *>(e->data);
      // Observing a property sends a first event even when it has no value yet; its format is then
      // not INT64 and its data must not be read.
      if (p->format == MPV_FORMAT_INT64 && *static_cast<std::int64_t *>(p->data) > 0) {
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        break;
      }
    }
  }
  // The time is already taken, so shutting down is not counted. Without a picture the result stays
  // -1.
  mpv_terminate_destroy(h);
  return seconds;
}

double oursFirstFrame() {
  MpvPlayer player(headless());
  bool started = false;
  QObject::connect(&player, &MediaPlayer::videoParamsChanged, [&](VideoParams v) { started = v.width > 0; });
  const QString url = QString::fromUtf8(hlsUrl());
  QElapsedTimer clock;
  clock.start();
  player.open(url, {});
  if (!pumpUntil([&] { return started; })) return -1;
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void BM_FirstFrame(benchmark::State &state) {
  double ours = 0, bare = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    // Alternating, so neither side always gets the warmer caches.
    double o = 0, b = 0;
    if (oursFirst) {
      o = oursFirstFrame();
      b = bareFirstFrame();
    } else {
      b = bareFirstFrame();
      o = oursFirstFrame();
    }
    // With five iterations the player goes first in three and the bare handle in two.
    oursFirst = !oursFirst;
    if (o < 0 || b < 0) {
      state.SkipWithError("no first frame");
      return;
    }
    ours += o;
    bare += b;
    state.SetIterationTime(o);
  }
  state.counters["bare_ms"] = benchmark::Counter(bare * 1000 / static_cast<double>(state.iterations()));
  // A ratio of sums, not a mean of ratios: 1.0 s against 0.8 s in total gives 1.25.
  state.counters["vs_baseline"] = ours / bare;
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline: the bare open time + 300 ms.
void BM_FirstFrameAfterFailover(benchmark::State &state) {
  double ours = 0, bare = 0;
  for (auto _ : state) {
    auto channel = std::make_shared<MergedChannel>();
    channel->key = "k";
    channel->name = "K";
    for (const char *p : {"/missing.m3u8", "/hls/master.m3u8"}) {
      Channel row;
      row.setUrl(server().url(QString::fromLatin1(p)).toString());
      channel->links.push_back({std::make_shared<const Channel>(row), nullptr});
    }
    MpvPlayer player(headless());
    QtTimerFactory timers;
    test::FakeCaptions captions;
    test::Texts texts;
    // The playback receives plain pointers to the player, captions, timers and texts, so they are
    // declared before it and destroyed after it.
    ChannelPlayback playback({&player, std::make_shared<test::FakeServices>(),
                              std::make_shared<test::FakeFinder>(), &captions, &timers, &texts},
                             MergedChannelList{channel}, 0);
    QElapsedTimer clock;
    clock.start();
    playback.start();
    // Link indexes start at 0, so 1 proves that playback began on the second link and not on the
    // missing first one.
    if (!pumpUntil([&] { return playback.started(); }) || playback.linkIndex() != 1) {
      state.SkipWithError("the second link did not start");
      return;
    }
    const double o = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    playback.end();
    const double b = bareFirstFrame();
    ours += o;
    bare += b + 0.3;
    state.SetIterationTime(o);
  }
  state.counters["bound_ms"] = benchmark::Counter(bare * 1000 / static_cast<double>(state.iterations()));
  // Up to 1 the failover keeps within the bound: 0.45 s against a bare 0.2 s + 0.3 s gives 0.9.
  state.counters["vs_baseline"] = ours / bare;
}
BENCHMARK(BM_FirstFrameAfterFailover)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace solvane

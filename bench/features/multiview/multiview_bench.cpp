// CPU of the multiview page playing four 720p loopback streams in a real
// window (under Xvfb), beside four bare libmpv players with the tiles'
// options in the same run: the baseline draws the four pictures into the
// quarters of one 1280 x 720 window and swaps it once per set of new frames,
// at most at the display rate; the off-screen figure (each player drawing
// into a framebuffer that is never shown) is kept as a second counter.
// CPU is the whole process's (every thread) per second of wall time.

#include "domain/multiview/multiview_state.h"
#include "features/multiview/gui/multiview_world.h"
#include "media/media_player.h"
#include "support/http_server.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace solvane {
namespace {

using namespace std::chrono_literals;

constexpr int kTiles = 4;
constexpr auto kMeasure = 4s;
// About one tile of the 2 x 2 arrangement in a 1280 x 720 window.
const QSize kTileSize(634, 312);

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto secs = [](timeval t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

// A 720p test pattern with a tone, 20 s of MPEG-TS, made once.
struct Media {
  Media() {
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel",
                                       "error",        "-y",
                                       "-f",           "lavfi",
                                       "-i",           "testsrc=size=1280x720:rate=25:duration=20",
                                       "-f",           "lavfi",
                                       "-i",           "sine=frequency=440:duration=20",
                                       "-c:v",         "libx264",
                                       "-preset",      "ultrafast",
                                       "-g",           "50",
                                       "-pix_fmt",     "yuv420p",
                                       "-c:a",         "aac",
                                       "-shortest",    "-f",
                                       "mpegts",       dir.filePath(QStringLiteral("720.ts"))});
    if (!p.waitForFinished(300'000) || p.exitCode() != 0) throw std::runtime_error("ffmpeg failed");
    server.serveFile("/720.ts", dir.filePath(QStringLiteral("720.ts")), "video/mp2t");
  }
  [[nodiscard]] QString url() const { return server.url(QStringLiteral("/720.ts")).toString(); }

  QTemporaryDir dir;
  test::HttpServer server;
};

Media &media() {
  static Media *m = new Media;
  return *m;
}

// CPU per wall second while the event loop runs for `span`.
double cpuRate(std::chrono::milliseconds span, const std::function<void()> &step) {
  const double cpu0 = processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < span.count()) step();
  return (processCpuSeconds() - cpu0) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

// The same while the event loop sleeps between its events. A coarse timer
// may end the loop a little early; the precise one runs out the span once.
double loopCpuRate(std::chrono::milliseconds span) {
  QEventLoop loop;
  QElapsedTimer wall;
  wall.start();
  return cpuRate(span, [&] {
    QTimer::singleShot(std::max<qint64>(1, span.count() - wall.elapsed()), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
  });
}

struct Ours {
  double cpu = -1;
  double windowFps = 0;
};

// The page in a window, 2 x 2, every tile on the 720p stream; cpu -1 when
// the tiles do not all start.
Ours oursCpu() {
  test::MultiviewWorld world(QStringLiteral("en"));
  world.show({1280, 720});
  if (!test::waitUntil([&] { return world.view.isExposed() && world.channelsTab(); }, 30s)) return {};
  world.open();
  QObject *controller = world.controller();
  if (!controller) return {};
  QMetaObject::invokeMethod(controller, "setLayout", Q_ARG(int, static_cast<int>(MultiLayout::twoByTwo)));
  for (int i = 0; i < kTiles; ++i) {
    auto channel = std::make_shared<MergedChannel>();
    channel->key = QStringLiteral("k%1").arg(i);
    channel->name = QStringLiteral("720p %1").arg(i);
    Channel row;
    row.setUrl(media().url());
    channel->links.push_back({std::make_shared<const Channel>(row), nullptr});
    const QVariantMap entry{{QStringLiteral("channel"), QVariant::fromValue(MergedChannelPtr(channel))}};
    QMetaObject::invokeMethod(controller, "set", Q_ARG(int, i), Q_ARG(QVariant, entry));
  }
  const auto player = [&](int i) {
    return qobject_cast<MediaPlayer *>(controller->property("tiles")
                                           .toList()
                                           .value(i)
                                           .toMap()
                                           .value(QStringLiteral("player"))
                                           .value<QObject *>());
  };
  const bool started = test::waitUntil(
      [&] {
        for (int i = 0; i < kTiles; ++i) {
          const MediaPlayer *p = player(i);
          if (!p || !p->playing() || p->position() < 1.0) return false;
        }
        return true;
      },
      60s);
  if (!started) return {};
  int frames = 0;
  QObject::connect(
      &world.view, &QQuickWindow::frameSwapped, &world.view, [&frames] { ++frames; }, Qt::DirectConnection);
  Ours out;
  QElapsedTimer wall;
  wall.start();
  out.cpu = loopCpuRate(kMeasure);
  out.windowFps = frames / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
  QMetaObject::invokeMethod(controller, "closeAll");
  return out;
}

struct Bare {
  double cpu = -1;
  double windowFps = 0;
};

// Four bare handles with the options our tile players end up with, each
// with a render context drawing into its own framebuffer whenever mpv has a
// new frame. Presenting, the framebuffers are copied into the quarters of a
// plain 1280 x 720 window, swapped once every picture has a new frame or
// one frame interval after the first of them, never sooner than a display
// refresh after the last swap. Otherwise nothing is shown.
Bare bareCpu(bool present) {
  std::setlocale(LC_NUMERIC, "C");
  const QSize windowSize(1280, 720);
  QOffscreenSurface surface;
  QWindow window;
  QSurface *target = &surface;
  if (present) {
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(windowSize);
    window.show();
    if (!test::waitUntil([&] { return window.isExposed(); }, 30s)) return {};
    target = &window;
  } else {
    surface.create();
  }
  QOpenGLContext gl;
  if (present) gl.setFormat(window.requestedFormat());
  if (!gl.create() || !gl.makeCurrent(target)) return {};
  QOpenGLExtraFunctions &f = *gl.extraFunctions();

  std::mutex mutex;
  std::condition_variable wake;
  std::array<std::atomic<bool>, kTiles> dirty{};
  struct Wake {
    std::atomic<bool> *flag;
    std::condition_variable *cv;
  };
  std::array<Wake, kTiles> wakes{};
  std::array<mpv_handle *, kTiles> handles{};
  std::array<mpv_render_context *, kTiles> renders{};
  std::array<std::unique_ptr<QOpenGLFramebufferObject>, kTiles> fbos;
  const QByteArray buffer = QByteArray::number(kTileBufferBytes);
  const QByteArray url = media().url().toUtf8();
  // The tiles' own audio outputs: without a sound device they fall back to
  // the null output and still decode their sound.
  const QByteArray audio = defaultAudioOutputs().toUtf8();

  for (int i = 0; i < kTiles; ++i) {
    mpv_handle *h = mpv_create();
    handles[i] = h;
    for (const auto &[k, v] :
         {std::pair{"title", "Solvane"}, std::pair{"ytdl", "no"}, std::pair{"load-scripts", "no"},
          std::pair{"input-default-bindings", "no"}, std::pair{"input-vo-keyboard", "no"},
          std::pair{"osc", "no"}, std::pair{"idle", "yes"}, std::pair{"vo", "libmpv"},
          std::pair{"ao", audio.constData()}, std::pair{"audio-fallback-to-null", "yes"},
          std::pair{"hwdec", "no"},
          std::pair{"demuxer-lavf-o", "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]"}}) {
      mpv_set_option_string(h, k, v);
    }
    mpv_set_option_string(h, "demuxer-max-bytes", buffer.constData());
    mpv_set_option_string(h, "demuxer-max-back-bytes", buffer.constData());
    mpv_initialize(h);
    mpv_set_property_string(h, "network-timeout", kTileNetworkTimeout);
    mpv_set_property_string(h, "hls-bitrate", "min");
    mpv_set_property_string(h, "volume", i == 0 ? "100" : "0");
    mpv_opengl_init_params init{[](void *, const char *name) -> void * {
                                  QOpenGLContext *c = QOpenGLContext::currentContext();
                                  return c ? reinterpret_cast<void *>(c->getProcAddress(name)) : nullptr;
                                },
                                nullptr};
    char api[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&renders[i], h, params) < 0) return {};
    wakes[i] = {&dirty[i], &wake};
    mpv_render_context_set_update_callback(
        renders[i],
        [](void *w) {
          auto *self = static_cast<Wake *>(w);
          self->flag->store(true);
          self->cv->notify_one();
        },
        &wakes[i]);
    fbos[i] = std::make_unique<QOpenGLFramebufferObject>(kTileSize);
    const char *cmd[] = {"loadfile", url.constData(), nullptr};
    mpv_command_async(h, 0, cmd);
  }

  constexpr qint64 kFrameIntervalMs = 40;  // the streams' 25 fps
  constexpr qint64 kDisplayIntervalMs = 17;
  QElapsedTimer paceClock;
  paceClock.start();
  qint64 lastSwap = -kDisplayIntervalMs;
  qint64 roundStart = -1;
  std::array<bool, kTiles> fresh{};
  int swaps = 0;
  const auto presentWindow = [&] {
    gl.makeCurrent(&window);
    const int w = windowSize.width() / 2, h = windowSize.height() / 2;
    f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.defaultFramebufferObject());
    for (int i = 0; i < kTiles; ++i) {
      const int x = (i % 2) * w, y = (1 - i / 2) * h;
      f.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos[i]->handle());
      f.glBlitFramebuffer(0, 0, kTileSize.width(), kTileSize.height(), x, y, x + w, y + h,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    gl.swapBuffers(&window);
    ++swaps;
  };
  const auto step = [&] {
    {
      std::unique_lock lock(mutex);
      wake.wait_for(lock, 5ms, [&] {
        for (const auto &d : dirty)
          if (d.load()) return true;
        return false;
      });
    }
    for (int i = 0; i < kTiles; ++i) {
      while (mpv_wait_event(handles[i], 0)->event_id != MPV_EVENT_NONE) {
      }
      if (!dirty[i].exchange(false)) continue;
      if (!(mpv_render_context_update(renders[i]) & MPV_RENDER_UPDATE_FRAME)) continue;
      mpv_opengl_fbo fbo{static_cast<int>(fbos[i]->handle()), kTileSize.width(), kTileSize.height(), 0};
      mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_INVALID, nullptr}};
      mpv_render_context_render(renders[i], params);
      if (!fresh[i] && roundStart < 0) roundStart = paceClock.elapsed();
      fresh[i] = true;
    }
    if (!present || roundStart < 0) return;
    const qint64 now = paceClock.elapsed();
    const bool all = std::all_of(fresh.begin(), fresh.end(), [](bool b) { return b; });
    if (now - lastSwap < kDisplayIntervalMs || (!all && now - roundStart < kFrameIntervalMs)) return;
    presentWindow();
    lastSwap = now;
    roundStart = -1;
    fresh.fill(false);
  };
  const auto position = [&](int i) {
    double s = 0;
    mpv_get_property(handles[i], "time-pos", MPV_FORMAT_DOUBLE, &s);
    return s;
  };
  QElapsedTimer clock;
  clock.start();
  bool started = false;
  while (!started && clock.elapsed() < 60'000) {
    step();
    started = true;
    for (int i = 0; i < kTiles; ++i) started = started && position(i) >= 1.0;
  }
  Bare out;
  if (started) {
    swaps = 0;
    QElapsedTimer wall;
    wall.start();
    out.cpu = cpuRate(kMeasure, step);
    out.windowFps = swaps / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
  }
  for (int i = 0; i < kTiles; ++i) {
    mpv_render_context_free(renders[i]);
    mpv_terminate_destroy(handles[i]);
  }
  fbos = {};
  gl.doneCurrent();
  return out;
}

void BM_MultiviewCpu(benchmark::State &state) {
  double ours = 0, bare = 0, offscreen = 0, fps = 0, bareFps = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    // Alternating, so neither side always runs on a warmer machine; the
    // off-screen figure runs between them.
    Ours o;
    Bare b, off;
    if (oursFirst) {
      o = oursCpu();
      off = bareCpu(false);
      b = bareCpu(true);
    } else {
      b = bareCpu(true);
      off = bareCpu(false);
      o = oursCpu();
    }
    oursFirst = !oursFirst;
    if (o.cpu < 0 || b.cpu < 0 || off.cpu < 0) {
      state.SkipWithError("the four streams did not all start");
      return;
    }
    ours += o.cpu;
    fps += o.windowFps;
    bare += b.cpu;
    bareFps += b.windowFps;
    offscreen += off.cpu;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_cpu"] = ours / n;
  state.counters["bare_cpu"] = bare / n;
  state.counters["offscreen_cpu"] = offscreen / n;
  // Frames the window drew per second: Xvfb does not hold swaps to a display
  // rate, so each tile's new frame could cost a whole window frame.
  state.counters["window_fps"] = fps / n;
  state.counters["bare_window_fps"] = bareFps / n;
  state.counters["vs_baseline"] = ours / bare;
  state.counters["vs_offscreen"] = ours / offscreen;
}
BENCHMARK(BM_MultiviewCpu)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
}  // namespace solvane

int main(int argc, char **argv) {
  QStandardPaths::setTestModeEnabled(true);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

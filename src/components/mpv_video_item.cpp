#include "components/mpv_video_item.h"

#include "components/frame_pacing.h"

#include "media/mpv_api.h"
#include "media/mpv_player.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

#include <mpv/render_gl.h>

namespace solvane {

namespace {

void *procAddress(void *, const char *name) {
  QOpenGLContext *gl = QOpenGLContext::currentContext();
  return gl ? reinterpret_cast<void *>(gl->getProcAddress(name)) : nullptr;
}

void onUpdate(void *frames) { emit static_cast<MpvFrameSignal *>(frames)->frameReady(); }

// Lives on the render thread. Owns a share of the core, so the handle
// outlives the render context, which it frees with its OpenGL context
// current.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
 public:
  explicit MpvRenderer(std::shared_ptr<MpvFrameSignal> frames) : frames_(std::move(frames)) {}
  ~MpvRenderer() override {
    if (core_) core_->freeRenderContext();
  }

  void synchronize(QQuickFramebufferObject *item) override {
    auto *video = static_cast<MpvVideoItem *>(item);
    window_ = video->window();
    if (core_ || !video->mpvPlayer()) return;
    core_ = video->mpvPlayer()->core();
  }

  QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override {
    return new QOpenGLFramebufferObject(size);
  }

  void render() override {
    if (!core_) return;
    if (!core_->renderContext()) {
      if (!core_->createRenderContext(&procAddress, nullptr, &onUpdate, frames_.get())) return;
      emit frames_->contextReady();
    }
    QOpenGLFramebufferObject *target = framebufferObject();
    // mpv also asks for a redraw without a new frame; the framebuffer keeps
    // the last picture then, unless it is a new (empty) one.
    const bool newFrame =
        (mpvApi().render_context_update(core_->renderContext()) & MPV_RENDER_UPDATE_FRAME) != 0;
    if (!newFrame && target == drawnInto_) return;
    drawnInto_ = target;
    mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
    // Unflipped, mpv draws into a framebuffer object the OpenGL way up (the
    // bottom row first), as the scene graph shows the object's texture: no
    // mirroring on either side.
    int flip = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpvApi().render_context_render(core_->renderContext(), params);
    if (window_) QQuickOpenGLUtils::resetOpenGLState();
  }

 private:
  std::shared_ptr<MpvFrameSignal> frames_;
  std::shared_ptr<MpvCore> core_;
  QQuickWindow *window_ = nullptr;
  QOpenGLFramebufferObject *drawnInto_ = nullptr;
};

}  // namespace

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent),
      frames_(new MpvFrameSignal, [](MpvFrameSignal *s) { s->deleteLater(); }) {
  connect(frames_.get(), &MpvFrameSignal::frameReady, this, &MpvVideoItem::frameArrived,
          Qt::QueuedConnection);
  connect(
      frames_.get(), &MpvFrameSignal::contextReady, this,
      [this] {
        if (player_) player_->videoOutputReady();
      },
      Qt::QueuedConnection);
}

MpvVideoItem::~MpvVideoItem() = default;

void MpvVideoItem::frameArrived() {
  // The stream's own rate when it declares one; frame arrivals follow the
  // window's pace and would teach the pacer its own rhythm.
  const double fps = player_ ? player_->frameRate() : 0;
  const double intervalMs = fps >= 5 && fps <= 240 ? 1000.0 / fps : 0;
  if (QQuickWindow *w = window())
    FramePacer::of(w)->request(this, intervalMs);
  else
    update();
}

FramePacer *FramePacer::of(QQuickWindow *window) {
  auto *pacer = window->findChild<FramePacer *>(QString(), Qt::FindDirectChildrenOnly);
  return pacer ? pacer : new FramePacer(window);
}

FramePacer::FramePacer(QQuickWindow *window) : QObject(window), window_(window) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &FramePacer::serve);
  clock_.start();
}

double FramePacer::displayIntervalMs() const {
  const double rate = window_ && window_->screen() ? window_->screen()->refreshRate() : 60.0;
  return 1000.0 / (rate >= 10 ? rate : 60.0);
}

void FramePacer::request(MpvVideoItem *item, double frameIntervalMs) {
  const qint64 now = clock_.elapsed();
  // A picture that asked nothing for a while (paused, stalled, gone) is no
  // longer waited for.
  std::erase_if(askers_,
                [&](const Asker &a) { return !a.item || (!a.pending && now - a.lastAskedMs > 250); });
  auto it = std::find_if(askers_.begin(), askers_.end(), [&](const Asker &a) { return a.item == item; });
  if (it == askers_.end()) it = askers_.insert(askers_.end(), Asker{item, now, false});
  it->lastAskedMs = now;
  if (!it->pending) {
    it->pending = true;
    const double pace = frameIntervalMs > 0 ? 0.9 * frameIntervalMs : displayIntervalMs();
    if (roundStartMs_ < 0) {
      roundStartMs_ = now;
      roundIntervalMs_ = pace;
    } else {
      roundIntervalMs_ = std::min(roundIntervalMs_, pace);
    }
  }
  schedule();
}

void FramePacer::schedule() {
  PaceRound round;
  round.now = static_cast<double>(clock_.elapsed());
  round.lastServed = static_cast<double>(lastServedMs_);
  round.roundStart = static_cast<double>(roundStartMs_);
  round.roundInterval = roundIntervalMs_;
  round.displayInterval = displayIntervalMs();
  round.everyoneAsked = std::all_of(askers_.begin(), askers_.end(), [](const Asker &a) { return a.pending; });
  const int delay = static_cast<int>(pacedServeTime(round) - round.now);
  if (!timer_.isActive() || timer_.remainingTime() > delay) timer_.start(delay);
}

void FramePacer::serve() {
  ++served_;
  lastServedMs_ = clock_.elapsed();
  roundStartMs_ = -1;
  for (Asker &a : askers_) {
    if (!a.pending) continue;
    a.pending = false;
    if (a.item) a.item->update();
  }
}

QObject *MpvVideoItem::player() const { return player_.data(); }

void MpvVideoItem::setPlayer(QObject *player) {
  auto *mpv = qobject_cast<MpvPlayer *>(player);
  if (mpv == player_) return;
  player_ = mpv;
  if (player_) player_->expectVideoOutput();
  emit playerChanged();
  update();
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const { return new MpvRenderer(frames_); }

}  // namespace solvane

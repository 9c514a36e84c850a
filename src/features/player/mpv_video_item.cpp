/*
 * Draws a player's picture into a framebuffer of the Qt Quick scene graph. The item lives on the
 * GUI thread and the renderer on the render thread; they share a signal object that carries news
 * back to the item. synchronize() picks up the player's core, and the first render() after that
 * creates mpv's render context and reports it, which lets the player go ahead with opening. From
 * then on mpv's update callback asks for a repaint, and each repaint draws a frame.
 */
#include "mpv_video_item.h"

#include "media/mpv_player.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>

#include <mpv/render_gl.h>

namespace solvane {

namespace {

// mpv looks up its OpenGL functions through this; without a current context there is nothing to
// ask, so the answer is null.
void *procAddress(void *, const char *name) {
  QOpenGLContext *gl = QOpenGLContext::currentContext();
  return gl ? reinterpret_cast<void *>(gl->getProcAddress(name)) : nullptr;
}

// mpv may call this from its own threads and forbids calls back into its API here, so it only
// emits.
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

  // Qt calls this on the render thread while the GUI thread is blocked, so the item can be read
  // here. The first core found is kept.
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
      // Created here because the OpenGL context is current during render(). If it fails, the next
      // render tries again.
      if (!core_->createRenderContext(&procAddress, nullptr, &onUpdate, frames_.get())) return;
      emit frames_->contextReady();
    }
    QOpenGLFramebufferObject *target = framebufferObject();
    mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
    int flip = 0;
    // mpv reads the list up to the invalid entry, which has to stay last.
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(core_->renderContext(), params);
    // mpv changes OpenGL state that the scene graph relies on for the rest of its drawing.
    if (window_) QQuickOpenGLUtils::resetOpenGLState();
  }

 private:
  std::shared_ptr<MpvFrameSignal> frames_;
  std::shared_ptr<MpvCore> core_;
  QQuickWindow *window_ = nullptr;
};

}  // namespace

// The last share of the signal object can be dropped on the render thread, so its deleter leaves
// the deletion to the thread the object belongs to.
MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent),
      frames_(new MpvFrameSignal, [](MpvFrameSignal *s) { s->deleteLater(); }) {
  // mpv draws with the origin at the top; the scene graph expects the bottom.
  setMirrorVertically(true);
  // Queued, since the signal comes from other threads and update() belongs on the item's thread.
  connect(frames_.get(), &MpvFrameSignal::frameReady, this, &QQuickItem::update, Qt::QueuedConnection);
  connect(
      frames_.get(), &MpvFrameSignal::contextReady, this,
      [this] {
        if (player_) player_->videoOutputReady();
      },
      Qt::QueuedConnection);
}

MpvVideoItem::~MpvVideoItem() = default;

QObject *MpvVideoItem::player() const { return player_.data(); }

void MpvVideoItem::setPlayer(QObject *player) {
  // An object of another type casts to null and so clears the player.
  auto *mpv = qobject_cast<MpvPlayer *>(player);
  if (mpv == player_) return;
  player_ = mpv;
  if (player_) player_->expectVideoOutput();
  emit playerChanged();
  // Asks for a frame, so that synchronize() runs and sees the new player.
  update();
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const { return new MpvRenderer(frames_); }

}  // namespace solvane

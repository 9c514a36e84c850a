#pragma once

// The picture of a media player, drawn by libmpv's OpenGL render API into a
// framebuffer object of the scene graph; the stream's own subtitles are
// drawn by mpv into the same picture.
//
//   MpvVideo { anchors.fill: parent; player: controller.mediaPlayer }
//
// The player must be set before its first stream opens: the player holds
// opens back until the render context exists (a stream opened earlier has
// no video output).

#include "media/mpv_player.h"

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace solvane {

// Crosses from the render thread and mpv's threads to the item's thread.
class MpvFrameSignal : public QObject {
  Q_OBJECT
 signals:
  void frameReady();
  void contextReady();
};

class MpvVideoItem;

// Paces the pictures of one window. A new frame of a picture asks for a
// window frame; the requests of a round are served together in one window
// frame: as soon as every picture that is playing has asked, else when the
// fastest of them would be due again (a little before its next frame, so
// none falls behind its stream), and never sooner than the display's
// refresh interval after the last window frame. Four 25 fps tiles then
// cost about 25 window frames a second, not one for each tile's frame; a
// picture without a new frame keeps its last one.
class FramePacer : public QObject {
  Q_OBJECT

 public:
  // The window's pacer, made on first use and owned by the window.
  static FramePacer *of(QQuickWindow *window);

  explicit FramePacer(QQuickWindow *window);

  // `frameIntervalMs`: the interval between the picture's frames; 0 while
  // unknown (it is then served at the display's rate).
  void request(MpvVideoItem *item, double frameIntervalMs);
  [[nodiscard]] int windowFrames() const noexcept { return served_; }

 private:
  struct Asker {
    QPointer<MpvVideoItem> item;
    qint64 lastAskedMs = 0;
    bool pending = false;
  };
  void serve();
  void schedule();
  [[nodiscard]] double displayIntervalMs() const;

  QPointer<QQuickWindow> window_;
  QTimer timer_;
  QElapsedTimer clock_;
  std::vector<Asker> askers_;
  qint64 lastServedMs_ = -1;
  qint64 roundStartMs_ = -1;
  double roundIntervalMs_ = 0;
  int served_ = 0;
};

class MpvVideoItem : public QQuickFramebufferObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MpvVideo)
  Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)

 public:
  explicit MpvVideoItem(QQuickItem *parent = nullptr);
  ~MpvVideoItem() override;

  [[nodiscard]] QObject *player() const;
  void setPlayer(QObject *player);
  [[nodiscard]] MpvPlayer *mpvPlayer() const { return player_; }
  [[nodiscard]] const std::shared_ptr<MpvFrameSignal> &frames() const { return frames_; }

  Renderer *createRenderer() const override;

 signals:
  void playerChanged();

 private:
  void frameArrived();

  QPointer<MpvPlayer> player_;
  std::shared_ptr<MpvFrameSignal> frames_;
};

}  // namespace solvane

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
#include <QPointer>
#include <QQuickFramebufferObject>

#include <memory>

namespace solvane {

// Crosses from the render thread and mpv's threads to the item's thread.
class MpvFrameSignal : public QObject {
  Q_OBJECT
 signals:
  void frameReady();
  void contextReady();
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
  QPointer<MpvPlayer> player_;
  std::shared_ptr<MpvFrameSignal> frames_;
};

}  // namespace solvane

#pragma once

// The media player over one libmpv handle.
//
// Events reach the owner's thread through mpv's wake-up callback, which only
// queues a drain of the event queue; the drain turns property changes, log
// lines and end-of-file events into the MediaPlayer signals. Errors merge the
// two sources libmpv has: error-level log lines and the end-file event's
// error. Events still queued for a stream that a newer open replaced are
// dropped, so a late error of the previous link never fails the next one.
//
// The handle and the render context live in an MpvCore shared by the player
// and the video renderer; the last owner frees the render context first and
// destroys the handle on a background thread, so teardown never blocks the
// interface (a stalled network read can hold the handle for seconds). Each
// teardown thread is joined once it has finished.

#include "media/media_player.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace solvane {

class MpvCore {
 public:
  explicit MpvCore(mpv_handle *handle) : handle_(handle) {}
  ~MpvCore();
  MpvCore(const MpvCore &) = delete;
  MpvCore &operator=(const MpvCore &) = delete;

  [[nodiscard]] mpv_handle *handle() const { return handle_; }

  // On the render thread with the OpenGL context current. `update` is called
  // from any thread when a new frame should be drawn. One context per core.
  using ProcAddress = void *(*)(void *ctx, const char *name);
  bool createRenderContext(ProcAddress procAddress, void *procContext, void (*update)(void *),
                           void *updateContext);
  // On the render thread with the context current; the render context is
  // gone afterwards.
  void freeRenderContext();
  [[nodiscard]] mpv_render_context *renderContext() const { return render_; }
  [[nodiscard]] bool hasRenderContext() const { return renderReady_.load(); }

 private:
  mpv_handle *handle_;
  mpv_render_context *render_ = nullptr;
  std::atomic<bool> renderReady_{false};
};

class MpvPlayer : public MediaPlayer {
  Q_OBJECT

 public:
  explicit MpvPlayer(PlayerOptions options = {}, QObject *parent = nullptr);
  ~MpvPlayer() override;

  [[nodiscard]] bool valid() const { return core_ != nullptr; }
  [[nodiscard]] const std::shared_ptr<MpvCore> &core() const { return core_; }

  bool setStringProperty(const QString &name, const QString &value) override;
  [[nodiscard]] QString stringProperty(const QString &name) const override;
  bool addDemuxerOptions(const QString &pairs) override;

  void open(const QString &url, const RequestHeaders &headers, bool play = true) override;
  void stop() override;
  void play() override;
  void pause() override;
  void playOrPause() override;
  void seek(double seconds) override;
  void setVolume(int volume) override;
  void setTrack(TrackKind kind, const QString &id) override;

  [[nodiscard]] bool playing() const override { return playing_; }
  [[nodiscard]] double position() const override { return position_; }
  [[nodiscard]] double bufferedEnd() const override { return bufferedEnd_; }
  [[nodiscard]] bool buffering() const override { return buffering_; }
  [[nodiscard]] double duration() const override { return duration_; }
  // Frames a second the stream declares; 0 while unknown.
  [[nodiscard]] double frameRate() const noexcept { return frameRate_; }
  [[nodiscard]] bool onDemand() const override { return onDemand_; }
  [[nodiscard]] TrackLists tracks() const override { return tracks_; }
  [[nodiscard]] SelectedTracks selectedTracks() const override { return selected_; }

  // A video item draws this player: opens wait until its render context
  // exists, since a stream opened before has no video output.
  void expectVideoOutput();
  // Called by the video item once the render context exists.
  void videoOutputReady();

 private:
  struct PendingOpen {
    QString url;
    RequestHeaders headers;
    bool play = true;
  };

  static void wakeup(void *self);
  void drain();
  void handle(const mpv_event &event);
  void load(const PendingOpen &request);
  [[nodiscard]] bool mayOpen(const QString &url) const;
  void refuse(const QString &url);
  void setPlaying(bool playing);
  void setBuffering(bool buffering);
  void setOnDemand(bool onDemand);
  void command(std::initializer_list<QByteArray> args);

  std::shared_ptr<MpvCore> core_;
  std::atomic<bool> drainQueued_{false};

  bool localFiles_ = false;
  // Counts opens and stops, so that a refusal reported late never fails a
  // newer stream.
  std::uint64_t requests_ = 0;
  bool waitForVideo_ = false;
  std::optional<PendingOpen> pending_;
  int loadsInFlight_ = 0;  // loadfile requests whose start-file has not come yet
  bool fileOpen_ = false;
  // mpv hands out log lines only when no other event is queued, so an error
  // line of a stream that failed can arrive after the next stream started.
  // Until the current stream is loaded its error lines are only kept, to be
  // named in the end-file error; a failed open always ends with one.
  bool fileLoaded_ = false;
  QString loadLog_;
  bool paused_ = false;
  bool pausedForCache_ = false;
  bool restarting_ = false;  // from start-file to the first playback restart

  bool playing_ = false;
  bool buffering_ = false;
  double position_ = 0;
  double bufferedEnd_ = 0;
  double duration_ = 0;
  double frameRate_ = 0;
  bool onDemand_ = false;
  VideoParams video_;
  AudioParams audio_;
  TrackLists tracks_;
  SelectedTracks selected_;
};

// The pseudo-tracks "auto" and "no" followed by the stream's tracks of each kind.
[[nodiscard]] TrackLists trackListsFromNode(const QVariant &trackList);

}  // namespace solvane

#pragma once

// The media-player layer: one player object per stream for every player of
// the program. The interface lets the controllers run over a fake in tests;
// MpvPlayer (mpv_player.h) is the real one.
//
// Change streams are the signals below; they are emitted on the thread that
// owns the player (the user-interface thread), only when a value changed.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <cstdint>
#include <utility>

namespace solvane {

// The audio outputs tried, in order; none working means no sound. An explicit
// list keeps libmpv from falling back to its SDL output, whose set-up is
// process-wide and not thread-safe: several players opening audio at once
// (multiview) crashed in it on a machine without a sound device.
#ifdef Q_OS_WIN
inline constexpr char kDefaultAudioOutputs[] = "wasapi";
#else
inline constexpr char kDefaultAudioOutputs[] = "pipewire,pulse,alsa";
#endif

// SOLVANE_AUDIO_OUTPUT replaces the list when set (the tests use "null").
inline QString defaultAudioOutputs() {
  const QString chosen = qEnvironmentVariable("SOLVANE_AUDIO_OUTPUT");
  return chosen.isEmpty() ? QString::fromLatin1(kDefaultAudioOutputs) : chosen;
}

// Fixed at creation: the window and stream title and the forward buffer.
struct PlayerOptions {
  QString title = QStringLiteral("Solvane");
  std::int64_t bufferBytes = 64LL * 1024 * 1024;
  // Video output; "libmpv" draws through a bound video item. Tests use "null".
  QString videoOutput = QStringLiteral("libmpv");
  QString audioOutput = defaultAudioOutputs();
  // Besides network streams (isAllowedStreamUrl), file:// addresses of local
  // regular files open too. Only the file player, for recordings, sets it.
  bool localFiles = false;
};

// The protocols a stream (and every nested open of it) may use.
inline constexpr char kProtocolAllowList[] = "udp,rtp,tcp,tls,data,file,http,https,crypto";

struct VideoParams {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const VideoParams &) const = default;
};

struct AudioParams {
  std::int64_t sampleRate = 0;
  std::int64_t channels = 0;
  bool operator==(const AudioParams &) const = default;
};

enum class TrackKind { video, audio, subtitle };

struct MediaTrack {
  QString id;  // "auto", "no" or the stream's track id
  QString title;
  QString language;
  QString codec;
  // Video only; 0 when the stream does not say.
  std::int64_t height = 0;   // demux-h, pixels
  std::int64_t bitrate = 0;  // demux-bitrate, bits per second
  bool operator==(const MediaTrack &) const = default;
};

// One list per kind, each headed by the pseudo-tracks "auto" and "no".
struct TrackLists {
  QList<MediaTrack> video;
  QList<MediaTrack> audio;
  QList<MediaTrack> subtitle;
  bool operator==(const TrackLists &) const = default;
};

struct SelectedTracks {
  QString video;
  QString audio;
  QString subtitle;
  bool operator==(const SelectedTracks &) const = default;
};

using RequestHeaders = QList<std::pair<QString, QString>>;

class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~MediaPlayer() override = default;

  // Writes one libmpv property as a string; false (and an error signal) when
  // the engine refuses it. Takes effect for the next open at the latest.
  virtual bool setStringProperty(const QString &name, const QString &value) = 0;
  [[nodiscard]] virtual QString stringProperty(const QString &name) const = 0;
  // Adds key=value pairs to the demuxer's option list without replacing
  // what is there (the protocol allow-list set at creation).
  virtual bool addDemuxerOptions(const QString &pairs) = 0;

  // Opens the address with these request headers; plays at once unless
  // `play` is false. An address the player may not open (a local file, a
  // pseudo-protocol of the engine) stops playback, is logged and ends in an
  // error, reported after the call returns.
  virtual void open(const QString &url, const RequestHeaders &headers, bool play = true) = 0;
  virtual void stop() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void playOrPause() = 0;
  // Absolute seek in seconds of the stream's time base. Requests run one at
  // a time in the order they were issued.
  virtual void seek(double seconds) = 0;
  virtual void setVolume(int volume) = 0;  // 0..100
  virtual void setTrack(TrackKind kind, const QString &id) = 0;

  [[nodiscard]] virtual bool playing() const = 0;
  [[nodiscard]] virtual double position() const = 0;     // seconds
  [[nodiscard]] virtual double bufferedEnd() const = 0;  // seconds
  [[nodiscard]] virtual bool buffering() const = 0;
  // Seconds; 0 while unknown.
  [[nodiscard]] virtual double duration() const = 0;
  // The stream has a fixed length and seeks by itself (an on-demand file or
  // an HLS playlist with an end list); false for a live stream, whose
  // seeking is only the cache's.
  [[nodiscard]] virtual bool onDemand() const = 0;
  [[nodiscard]] virtual TrackLists tracks() const = 0;
  [[nodiscard]] virtual SelectedTracks selectedTracks() const = 0;

 signals:
  void playingChanged(bool playing);
  void positionChanged(double seconds);
  void bufferedEndChanged(double seconds);
  void bufferingChanged(bool buffering);
  void durationChanged(double seconds);
  void onDemandChanged(bool onDemand);
  void videoParamsChanged(solvane::VideoParams params);
  void audioParamsChanged(solvane::AudioParams params);
  void tracksChanged(const solvane::TrackLists &tracks);
  void selectedTracksChanged(const solvane::SelectedTracks &tracks);
  // An error-level log line or a failed open, of the stream opened last.
  void errorOccurred(const QString &message);
  // The stream opened last stopped by itself after it had loaded: at its
  // end, or on an error (reported by errorOccurred just before).
  void endReached();
};

}  // namespace solvane

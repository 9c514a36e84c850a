#pragma once

// The audio tap of live captions: the stream played a second time in a
// hidden libmpv player whose audio output is a raw PCM file (16 kHz, mono,
// signed 16-bit little-endian, no header); every 300 ms the new whole samples
// of that file go out as floats. The file lives in a folder private to the
// user and this process, and is reopened fresh after 64 MiB.

#include "domain/captions/caption_services.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <chrono>
#include <memory>

namespace solvane {

class MediaPlayer;

// Half the byte count of samples, each the signed 16-bit little-endian
// value / 32768; an odd last byte is ignored.
[[nodiscard]] QVector<float> pcm16ToFloat(const QByteArray &bytes);

inline constexpr char kCaptionAudioFileName[] = "sv_captions_audio.pcm";
inline constexpr qint64 kCaptionAudioReopenAfter = 64LL * 1024 * 1024;

struct AudioTapOptions {
  std::chrono::milliseconds pollInterval{300};
  qint64 reopenAfter = kCaptionAudioReopenAfter;
};

class AudioTap : public AudioTapHandle {
  Q_OBJECT

 public:
  using Log = std::function<void(const QString &)>;
  explicit AudioTap(Log log, AudioTapOptions options = {}, QObject *parent = nullptr);
  ~AudioTap() override;

  QCoro::Task<void> start(QString url, RequestHeaders headers) override;
  QCoro::Task<void> stop() override;
  QCoro::Task<void> dispose() override;

  // The PCM file while open (tests).
  [[nodiscard]] QString filePath() const { return file_ ? file_->fileName() : QString(); }
  // Reads the new samples now (tests; normally the poll timer does).
  void poll();

 private:
  QCoro::Task<void> open();
  void close();

  Log log_;
  AudioTapOptions options_;
  QString url_;
  RequestHeaders headers_;
  bool stopped_ = false;
  bool reading_ = false;
  bool disposed_ = false;
  qint64 offset_ = 0;
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<MediaPlayer> player_;
  std::unique_ptr<QFile> file_;    // the writer's file, created empty
  std::unique_ptr<QFile> reader_;  // our read handle on it
  QTimer poll_;
};

}  // namespace solvane

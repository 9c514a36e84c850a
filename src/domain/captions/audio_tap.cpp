/*
 * Turns a stream into blocks of float samples: a hidden player writes raw audio to a private file,
 * and a timer reads what that file has gained. start keeps the address and headers and calls open,
 * which has folder, file, player and reader in place before the timer runs; poll then moves
 * offset_ through the file and emits the new part. Past the size limit, poll calls open again with
 * the kept address. stop and the destructor set stopped_, so a later open ends early until start
 * clears it.
 */
#include "domain/captions/audio_tap.h"

#include "core/app_paths.h"
#include "core/error.h"
#include "core/http/http_client.h"
#include "media/mpv_player.h"

#include <QDir>
#include <QFileInfo>

namespace solvane {

// Joins each pair low byte first, then casts through quint16 to qint16 so that the top bit becomes
// the sign. Bytes 00 80 give -32768, so -1.0; bytes FF 7F give 32767, just under 1.0.
QVector<float> pcm16ToFloat(const QByteArray &bytes) {
  QVector<float> out(bytes.size() / 2);
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
  for (qsizetype i = 0; i < out.size(); ++i) {
    const auto value = static_cast<qint16>(static_cast<quint16>(data[2 * i] | (data[2 * i + 1] << 8)));
    out[i] = static_cast<float>(value) / 32768.0f;
  }
  return out;
}

AudioTap::AudioTap(Log log, AudioTapOptions options, QObject *parent)
    : AudioTapHandle(parent), log_(std::move(log)), options_(options) {
  poll_.setInterval(options_.pollInterval);
  connect(&poll_, &QTimer::timeout, this, &AudioTap::poll);
}

AudioTap::~AudioTap() {
  stopped_ = true;
  close();
}

QCoro::Task<void> AudioTap::start(QString url, RequestHeaders headers) {
  url_ = std::move(url);
  headers_ = std::move(headers);
  stopped_ = false;
  co_await open();
}

// Builds everything in locals and moves it to the members only at the end, so a throw on the way
// leaves the tap closed and the locals clean up after themselves.
QCoro::Task<void> AudioTap::open() {
  close();
  if (stopped_) co_return;

  // A folder of our own (mode 0700, unique name), never a fixed name in the
  // shared temporary folder that another user could plant a link at.
  auto folder = std::make_unique<QTemporaryDir>(
      QDir(paths::tempDir()).filePath(QStringLiteral("solvane-captions-XXXXXX")));
  if (!folder->isValid())
    throw Error(QStringLiteral("cannot create a private audio folder: ") + folder->errorString());
  auto file =
      std::make_unique<QFile>(QDir(folder->path()).filePath(QString::fromLatin1(kCaptionAudioFileName)));
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly))
    throw Error(QStringLiteral("cannot create ") + file->fileName() + QStringLiteral(": ") +
                file->errorString());
  file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file->close();
  // Counts within the file just created; a value kept from the old file would make the size
  // difference in poll negative.
  offset_ = 0;

  PlayerOptions options;
  options.title = QStringLiteral("Solvane captions");
  options.bufferBytes = 8LL * 1024 * 1024;
  options.videoOutput = QStringLiteral("null");
  options.audioOutput = QStringLiteral("pcm");
  auto player = std::make_unique<MpvPlayer>(options);
  if (!player->valid()) throw Error(QStringLiteral("the media engine could not be created"));

  const QString bufferBytes = QString::number(options.bufferBytes);
  const std::pair<const char *, QString> properties[] = {
      {"demuxer-max-back-bytes", bufferBytes},
      {"vid", QStringLiteral("no")},
      {"sid", QStringLiteral("no")},
      {"ao", QStringLiteral("pcm")},
      {"ao-pcm-file", file->fileName()},
      {"ao-pcm-waveheader", QStringLiteral("no")},
      {"audio-samplerate", QStringLiteral("16000")},
      {"audio-channels", QStringLiteral("mono")},
      {"audio-format", QStringLiteral("s16")},
      {"user-agent", QString::fromLatin1(kHttpUserAgent)},
      {"network-timeout", QStringLiteral("20")},
  };
  // Set before the stream opens. A refused property is logged and does not end the start.
  for (const auto &[name, value] : properties) {
    if (!player->setStringProperty(QString::fromLatin1(name), value))
      log_(QStringLiteral("captions: mpv %1=%2 failed: refused").arg(QString::fromLatin1(name), value));
  }
  player->open(url_, headers_);

  auto reader = std::make_unique<QFile>(file->fileName());
  if (!reader->open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("cannot read ") + reader->fileName() + QStringLiteral(": ") +
                reader->errorString());

  folder_ = std::move(folder);
  file_ = std::move(file);
  player_ = std::move(player);
  reader_ = std::move(reader);
  poll_.start();
  co_return;
}

// With offset_ at 100 and a file of 107 bytes, six bytes are read and offset_ becomes 106.
// reading_ turns away a poll made from within a slot of samples.
void AudioTap::poll() {
  if (reading_ || !reader_ || !file_) return;
  reading_ = true;
  try {
    qint64 n = QFileInfo(file_->fileName()).size() - offset_;
    if (n % 2 != 0) n -= 1;  // whole samples only; the odd byte waits
    if (n > 0) {
      if (!reader_->seek(offset_)) throw Error(reader_->errorString());
      const QByteArray bytes = reader_->read(n);
      if (bytes.isEmpty() && n > 0 && reader_->error() != QFileDevice::NoError)
        throw Error(reader_->errorString());
      // Advances by what was really read, so a short read leaves the rest to the next poll.
      offset_ += bytes.size();
      if (!bytes.isEmpty() && !disposed_) emit samples(pcm16ToFloat(bytes));
    }
    if (offset_ > options_.reopenAfter) {
      // A fresh player into a fresh file; the audio of the switch is lost.
      [](AudioTap *self) -> QCoro::Task<void> {
        try {
          co_await self->open();
        } catch (...) {
          self->log_(QStringLiteral("captions: read failed: ") + describeCurrent());
        }
      }(this);
    }
  } catch (...) {
    log_(QStringLiteral("captions: read failed: ") + describeCurrent());
  }
  reading_ = false;
}

// The player goes before the file it writes, and the folder last. On a tap that is not open there
// is nothing to release, so open can begin with this call.
void AudioTap::close() {
  poll_.stop();
  player_.reset();  // the player ends its engine in the background
  reader_.reset();
  if (file_) QFile::remove(file_->fileName());
  file_.reset();
  folder_.reset();  // removes the folder
}

QCoro::Task<void> AudioTap::stop() {
  stopped_ = true;
  close();
  co_return;
}

QCoro::Task<void> AudioTap::dispose() {
  co_await stop();
  disposed_ = true;
}

}  // namespace solvane

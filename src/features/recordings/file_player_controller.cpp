#include "features/recordings/file_player_controller.h"

#include "domain/recordings/recordings_lists.h"
#include "media/mpv_names.h"
#include "media/mpv_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace solvane {

namespace {
// The one player that opens local files: the recordings the program wrote.
PlayerOptions withLocalFiles(PlayerOptions options) {
  options.localFiles = true;
  return options;
}
}  // namespace

FilePlayerController::FilePlayerController(PlayerOptions options, QObject *parent)
    : QObject(parent), player_(new MpvPlayer(withLocalFiles(std::move(options)), this)) {}

FilePlayerController::~FilePlayerController() { end(); }

void FilePlayerController::setUrl(const QString &url) {
  if (started_ || url == url_) return;
  url_ = url;
  emit urlChanged();
}

void FilePlayerController::setHeaders(const QVariantMap &headers) {
  if (started_ || headers == headers_) return;
  headers_ = headers;
  emit urlChanged();
}

QObject *FilePlayerController::mediaPlayer() const { return player_.data(); }

bool FilePlayerController::playing() const { return player_ && player_->playing(); }

double FilePlayerController::position() const {
  const double ms = reopenedAtMs_ ? *reopenedAtMs_ : player_ ? player_->position() * 1000 : 0;
  return durationMs_ > 0 ? std::clamp(ms, 0.0, durationMs_) : std::max(ms, 0.0);
}

QString FilePlayerController::positionText() const {
  return solvane::durationText(std::chrono::milliseconds(std::llround(position())));
}

QString FilePlayerController::durationText() const {
  return solvane::durationText(std::chrono::milliseconds(std::llround(durationMs_)));
}

void FilePlayerController::start() {
  if (started_ || !player_) return;
  started_ = true;
  MpvPlayer *p = player_;
  connections_ << connect(p, &MediaPlayer::positionChanged, this,
                          [this](double seconds) {
                            if (!pendingSeekMs_) reopenedAtMs_.reset();
                            if (unconfirmedSeekMs_ && std::abs(seconds * 1000 - *unconfirmedSeekMs_) < 1000)
                              unconfirmedSeekMs_.reset();
                            refresh();
                          })
               << connect(p, &MediaPlayer::playingChanged, this, &FilePlayerController::refresh)
               << connect(p, &MediaPlayer::videoParamsChanged, this, &FilePlayerController::refresh)
               << connect(p, &MediaPlayer::audioParamsChanged, this, &FilePlayerController::refresh)
               << connect(p, &MediaPlayer::bufferingChanged, this, &FilePlayerController::seekWhenLoaded)
               << connect(p, &MediaPlayer::endReached, this, [this] {
                    ended_ = true;
                    if (const auto lost = std::exchange(unconfirmedSeekMs_, std::nullopt)) {
                      pendingSeekMs_ = *lost;
                      open(seekWhilePlaying_);
                    }
                    refresh();
                  });
  open(true);
}

void FilePlayerController::open(bool play) {
  unconfirmedSeekMs_.reset();
  // Until the engine tells the new position, the page shows where it starts
  // (the engine still holds the old one).
  if (ended_) reopenedAtMs_ = pendingSeekMs_.value_or(0);
  ended_ = false;
  RequestHeaders headers;
  for (auto it = headers_.cbegin(); it != headers_.cend(); ++it)
    headers.append({it.key(), it.value().toString()});
  player_->open(url_, headers, play);
}

void FilePlayerController::end() {
  awake_.set(false);
  for (const auto &c : std::as_const(connections_)) disconnect(c);
  connections_.clear();
  if (player_) {
    player_->stop();
    player_->deleteLater();
    player_ = nullptr;
  }
}

void FilePlayerController::playOrPause() {
  if (!player_) return;
  // The engine lets go of a file at its end: Play opens it again from the start.
  if (ended_) {
    pendingSeekMs_.reset();
    open(true);
    emit changed();
    return;
  }
  player_->playOrPause();
}

void FilePlayerController::seek(double milliseconds) {
  if (!player_ || durationMs_ <= 0) return;
  const double ms = std::round(std::clamp(milliseconds, 0.0, durationMs_));
  // After the end the file opens again, paused, and seeks once it has loaded.
  if (ended_) {
    pendingSeekMs_ = ms;
    open(false);
    emit changed();
    return;
  }
  if (pendingSeekMs_) {
    pendingSeekMs_ = reopenedAtMs_ = ms;
    emit changed();
    return;
  }
  unconfirmedSeekMs_ = ms;
  seekWhilePlaying_ = player_->playing();
  player_->seek(ms / 1000);
}

void FilePlayerController::seekWhenLoaded(bool buffering) {
  if (buffering || !pendingSeekMs_ || !player_) return;
  player_->seek(*pendingSeekMs_ / 1000);
  pendingSeekMs_.reset();
}

void FilePlayerController::refresh() {
  // A live address reports no duration; the slider then stays disabled. The
  // engine drops the duration at the end of a file: the last one known stays,
  // so the page keeps its length and position there.
  bool ok = false;
  const double seconds =
      player_ ? player_->stringProperty(QString::fromLatin1(mpvname::kDuration)).toDouble(&ok) : 0;
  if (ok && std::isfinite(seconds) && seconds > 0) durationMs_ = seconds * 1000;
  awake_.set(playing());
  emit changed();
}

}  // namespace solvane

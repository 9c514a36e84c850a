#include "features/recordings/file_player_controller.h"

#include "domain/recordings/recordings_lists.h"
#include "media/mpv_names.h"
#include "media/mpv_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace solvane {

FilePlayerController::FilePlayerController(QObject *parent) : FilePlayerController(PlayerOptions{}, parent) {}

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
  const double ms = player_ ? player_->position() * 1000 : 0;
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
  connections_ << connect(p, &MediaPlayer::positionChanged, this, &FilePlayerController::refresh)
               << connect(p, &MediaPlayer::playingChanged, this, &FilePlayerController::refresh)
               << connect(p, &MediaPlayer::videoParamsChanged, this, &FilePlayerController::refresh)
               << connect(p, &MediaPlayer::audioParamsChanged, this, &FilePlayerController::refresh);
  RequestHeaders headers;
  for (auto it = headers_.cbegin(); it != headers_.cend(); ++it)
    headers.append({it.key(), it.value().toString()});
  p->open(url_, headers);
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
  if (player_) player_->playOrPause();
}

void FilePlayerController::seek(double milliseconds) {
  if (player_ && durationMs_ > 0)
    player_->seek(std::round(std::clamp(milliseconds, 0.0, durationMs_)) / 1000);
}

void FilePlayerController::refresh() {
  // A live address reports no duration; the slider then stays disabled.
  bool ok = false;
  const double seconds =
      player_ ? player_->stringProperty(QString::fromLatin1(mpvname::kDuration)).toDouble(&ok) : 0;
  durationMs_ = ok && std::isfinite(seconds) && seconds > 0 ? seconds * 1000 : 0;
  awake_.set(playing());
  emit changed();
}

}  // namespace solvane

#pragma once

// The file player page for QML: one media player for the page's life over a
// recorded file or a catch-up address, its position, duration and playing
// flag.
//
//   FilePlayerController { id: c; url: page.url; headers: page.headers }
//   MpvVideo { player: c.mediaPlayer }
//   Component.onCompleted: c.start()

#include "core/screen_awake.h"
#include "media/media_player.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace solvane {

class MpvPlayer;

class FilePlayerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(QVariantMap headers READ headers WRITE setHeaders NOTIFY urlChanged)
  Q_PROPERTY(QObject *mediaPlayer READ mediaPlayer CONSTANT)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(double position READ position NOTIFY changed)  // ms
  Q_PROPERTY(double duration READ duration NOTIFY changed)  // ms; 0 while unknown
  Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
  Q_PROPERTY(QString durationText READ durationText NOTIFY changed)

 public:
  explicit FilePlayerController(PlayerOptions options = {}, QObject *parent = nullptr);
  ~FilePlayerController() override;

  [[nodiscard]] QString url() const { return url_; }
  void setUrl(const QString &url);
  [[nodiscard]] QVariantMap headers() const { return headers_; }
  void setHeaders(const QVariantMap &headers);
  [[nodiscard]] QObject *mediaPlayer() const;
  [[nodiscard]] bool playing() const;
  [[nodiscard]] double position() const;
  [[nodiscard]] double duration() const { return durationMs_; }
  [[nodiscard]] QString positionText() const;
  [[nodiscard]] QString durationText() const;

  // Opens the address; playback starts at once. Runs once.
  Q_INVOKABLE void start();
  // Stops playback and lets the player go (also on destruction).
  Q_INVOKABLE void end();
  // After the end of the file: plays it again from the start.
  Q_INVOKABLE void playOrPause();
  // After the end of the file: opens it again paused at that point.
  Q_INVOKABLE void seek(double milliseconds);

 signals:
  void urlChanged();
  void changed();

 private:
  void open(bool play);
  void refresh();
  void seekWhenLoaded(bool buffering);

  QString url_;
  QVariantMap headers_;
  QPointer<MpvPlayer> player_;
  QList<QMetaObject::Connection> connections_;
  double durationMs_ = 0;
  bool started_ = false;
  bool ended_ = false;                   // the file played to its end (or broke off after it loaded)
  std::optional<double> pendingSeekMs_;  // for the file being opened again
  std::optional<double> reopenedAtMs_;
  // A seek the engine has not yet shown a position near; the end of the
  // file can overtake it, and it then opens the file again there.
  std::optional<double> unconfirmedSeekMs_;
  bool seekWhilePlaying_ = false;
  ScreenAwakeHold awake_;  // held while the file plays
};

}  // namespace solvane

#pragma once

// Self-update: once per start the shell asks for a check of the published
// manifest; an update for a newer Windows build is offered, and "Update now"
// downloads the installer, checks its SHA-256, starts it detached with the
// silent-install switches and ends the program with exit code 0. An installer
// whose checksum does not match is deleted at once.

#include "domain/providers/provider.h"
#include "domain/update/update_manifest.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

namespace solvane {

class HttpClient;

// The switches of the maker's installer, in this order.
inline const QStringList kInstallerSwitches = {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                               QStringLiteral("/NORESTART"),
                                               QStringLiteral("/CLOSEAPPLICATIONS")};

inline constexpr char kChecksumError[] = "checksum";

// The idle state: nothing checking, nothing found, nothing downloading.
struct UpdateState {
  // The update found by the last check.
  std::optional<UpdateInfo> info;
  bool checking = false;
  // Download percentage 0..100; present only while the installer downloads.
  std::optional<int> progress;
  // The failure that stopped the last install (kChecksumError for a missing
  // or wrong checksum; the downloaded file is then deleted).
  std::optional<QString> error;
  // True only after a finished check that found no applicable update.
  bool upToDate = false;
};

// One GET of `url` with "t" = now in milliseconds since the epoch: the
// manifest object on status 200, none for another status or a body that is
// not an object. Transport and JSON failures are thrown.
QCoro::Task<std::optional<nlohmann::json>> fetchUpdateManifest(HttpClient &client, QUrl url);

class UpdateController : public Notifier<UpdateState> {
 public:
  // Checks the manifest unless a check or a download runs or the user chose
  // "Later". Never fails.
  virtual QFuture<void> check();
  // Downloads, checks and starts the installer of the update in the state;
  // completes only when that failed (the state then holds the error).
  virtual QCoro::Task<void> install();
  // "Later": idle, and no check until the program starts again.
  virtual void skip();

 protected:
  UpdateState build() override { return {}; }

 private:
  QCoro::Task<void> _check();
  QCoro::Task<void> _installWindows(UpdateInfo info);
  // The folder the installer is downloaded to (see installerFolder()).
  QString _folder();

  bool _skipped = false;
  QString _privateFolder;
  // Hands download progress from the network thread to this thread.
  QObject _context;
};

extern const NotifierProvider<UpdateController> updateControllerProvider;

}  // namespace solvane

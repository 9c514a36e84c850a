#include "domain/update/update_controller.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "domain/update/installer_launcher.h"
#include "domain/update/pinned_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QUrlQuery>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace solvane {
namespace {

QString failureText(const std::exception &e) {
  if (const auto *http = dynamic_cast<const HttpException *>(&e)) return http->message();
  return QString::fromUtf8(e.what());
}

// Lower-case hex SHA-256 of the rest of the file, or empty when it cannot be read.
QString sha256Of(PinnedFile &file) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  for (;;) {
    const std::int64_t n = file.read(buffer.data(), static_cast<std::size_t>(buffer.size()));
    if (n < 0) return {};
    if (n == 0) break;
    hash.addData(QByteArrayView(buffer.constData(), static_cast<qsizetype>(n)));
  }
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

QCoro::Task<std::optional<nlohmann::json>> fetchUpdateManifest(HttpClient &client, QUrl url) {
  QUrlQuery query(url);
  query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
  url.setQuery(query);
  const HttpResponse response = co_await client.get(url);
  if (response.status != 200 || response.body.isEmpty()) co_return std::nullopt;
  nlohmann::json manifest = nlohmann::json::parse(response.text().toStdString());
  if (!manifest.is_object()) co_return std::nullopt;
  co_return manifest;
}

QFuture<void> UpdateController::check() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  [](UpdateController *self, std::shared_ptr<QPromise<void>> finished) -> QCoro::Task<void> {
    co_await self->_check();
    finished->finish();
  }(this, promise);
  return done;
}

QCoro::Task<void> UpdateController::_check() {
  if (state()->checking || state()->progress || _skipped) co_return;
  setState(UpdateState{.checking = true});
  try {
    const auto client = createHttpClient();
    const std::optional<nlohmann::json> manifest = co_await fetchUpdateManifest(*client, updateManifestUrl());
    co_await ref().notifier(updateLastCheckProvider).set(QDateTime::currentMSecsSinceEpoch());
    std::optional<UpdateInfo> info = manifest ? parseUpdateManifest(*manifest) : std::nullopt;
    const bool found = info.has_value();
    setState(UpdateState{.info = std::move(info), .upToDate = !found});
  } catch (...) {
    // No network, a time-out, bad JSON, a store failure: nothing to show.
    logSwallowed("update check");
    setState(UpdateState{});
  }
}

QCoro::Task<void> UpdateController::install() {
  if (!state()->info || state()->progress) co_return;
  co_await _installWindows(*state()->info);
}

void UpdateController::skip() {
  _skipped = true;
  setState(UpdateState{});
}

QString UpdateController::_folder() {
#ifdef Q_OS_WIN
  // The system's temporary folder; the file itself is pinned while in use.
  return paths::tempDir();
#else
  // A folder of our own (mode 0700) inside it, so nobody else can swap the
  // file between its check and its start.
  if (_privateFolder.isEmpty() || !QFileInfo(_privateFolder).isDir()) {
    QByteArray pattern =
        QDir(paths::tempDir()).filePath(QStringLiteral("Solvane-update-XXXXXX")).toLocal8Bit();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private temporary folder");
    _privateFolder = QString::fromLocal8Bit(pattern);
  }
  return _privateFolder;
#endif
}

QCoro::Task<void> UpdateController::_installWindows(UpdateInfo info) {
  setState(UpdateState{.info = info, .progress = 0});
  try {
    const QString folder = _folder();
    const QString target = QDir(folder).filePath(installerFileName(info.versionName, info.versionCode));
    if (QFileInfo(target).absolutePath() != QDir(folder).absolutePath()) {
      throw std::runtime_error("installer path outside the temporary folder");
    }

    HttpRequest request;
    request.url = QUrl(info.url);
    request.receiveTimeout = std::chrono::seconds(600);
    // An error page is no installer: only a success status is written.
    request.acceptStatus = [](int status) { return status >= 200 && status < 300; };
    QPointer<QObject> context(&_context);
    request.onProgress = [this, context, info](std::int64_t received, std::int64_t total) {
      if (total <= 0) return;  // no length announced: the percentage stays
      if (!context) return;
      const auto percent = static_cast<int>(std::clamp<std::int64_t>(received * 100 / total, 0, 100));
      QMetaObject::invokeMethod(
          context.data(),
          [this, info, percent] {
            const auto &now = state();
            if (now->progress && *now->progress != percent && now->info == info) {
              setState(UpdateState{.info = info, .progress = percent});
            }
          },
          Qt::QueuedConnection);
    };
    const auto client = createHttpClient();
    co_await client->download(std::move(request), target);

    // Held open from here until the process ends, so the file that runs is
    // the file that was checked.
    std::shared_ptr<PinnedFile> pinned = PinnedFile::open(target.toStdString());
    if (!pinned) throw std::runtime_error("the downloaded installer cannot be read");
    // Named before the wait: GCC 12 destroys a lambda built inside co_await twice.
    QFuture<QString> hashing = QtConcurrent::run([pinned] { return sha256Of(*pinned); });
    const QString digest = co_await hashing;
    if (!info.sha256 || digest.isEmpty() || digest != info.sha256->trimmed().toLower()) {
      // Let go first: on Windows a held file cannot be deleted.
      pinned.reset();
      QFile::remove(target);
      throw std::runtime_error(kChecksumError);
    }

    const QString nativePath = QDir::toNativeSeparators(target);
    AppLog::write(QStringLiteral("update: running ") + nativePath);
    ref().read(installerLauncherProvider)->start(nativePath, kInstallerSwitches);
    // The installer closes this program; everything written is on disk.
    ref().read(prefsProvider)->waitForWrites();
    std::_Exit(0);
  } catch (const std::exception &e) {
    setState(UpdateState{.info = info, .error = failureText(e)});
  } catch (...) {
    setState(UpdateState{.info = info, .error = QStringLiteral("unknown failure")});
  }
}

const NotifierProvider<UpdateController> updateControllerProvider("updateControllerProvider");

}  // namespace solvane

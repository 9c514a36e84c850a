/*
 * Installs speech models and shares one running install among its callers. download() registers an
 * Install and starts a coroutine that awaits run(); run() fetches the voice-activity file if it is
 * missing, then the archive, both through fetchChecked(), and unpacks on a worker thread. The
 * Install carries the cancel handle, the progress listeners and the promise through these steps.
 * Success is judged by installed(), that is by the files on disk, and not by run() returning.
 */
#include "data/speech/speech_model_store.h"

#include "core/app_log.h"
#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <chrono>
#include <vector>

namespace solvane {

using namespace std::chrono_literals;

QString speechModelRoot() { return QDir(paths::appSupportDir()).filePath(QStringLiteral("subtitles")); }

struct SpeechModelStore::Install {
  HttpCancel cancel;
  std::vector<Progress> listeners;
  QPromise<SpeechModelFiles> promise;

  void report(std::optional<double> value) const {
    // A listener may join or leave while we call; walk a copy.
    const auto copy = listeners;
    for (const auto &listener : copy)
      if (listener) listener(value);
  }
};

SpeechModelStore::SpeechModelStore(SpeechModelStoreOptions options, std::shared_ptr<HttpClient> client,
                                   QObject *parent)
    : QObject(parent), options_(std::move(options)), client_(std::move(client)) {}

// The flag is shared with the coroutine in download(), which can outlive the store and reads it
// after its await, before it uses installs_ or installed().
SpeechModelStore::~SpeechModelStore() {
  *alive_ = false;
  for (auto &[model, install] : installs_) install->cancel.cancel();
}

QFuture<SpeechModelFiles> SpeechModelStore::download(SpeechModel model, Progress progress) {
  if (auto it = installs_.find(model); it != installs_.end()) {
    it->second->listeners.push_back(std::move(progress));
    return it->second->promise.future();
  }
  auto install = std::make_shared<Install>();
  install->listeners.push_back(std::move(progress));
  install->promise.start();
  // Registered before the coroutine starts: it runs at once up to its first suspension, so an
  // early failure could end it right there, and an entry added later would stay for good.
  installs_[model] = install;
  QFuture<SpeechModelFiles> future = install->promise.future();
  // The state comes in as parameters, which the coroutine keeps; captures would die with this
  // temporary lambda.
  [](SpeechModelStore *self, SpeechModel m, std::shared_ptr<Install> in,
     std::shared_ptr<bool> alive) -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      co_await self->run(m, in);
    } catch (...) {
      failure = std::current_exception();
    }
    if (*alive) {
      // The entry goes before the promise finishes, so code that waits on the future and calls
      // download() again gets a new install instead of joining this ended one.
      if (auto it = self->installs_.find(m); it != self->installs_.end() && it->second == in)
        self->installs_.erase(it);
    }
    if (failure) {
      in->promise.setException(failure);
    } else if (auto files = *alive ? self->installed(m) : std::nullopt) {
      in->promise.addResult(*files);
    } else {
      in->promise.setException(
          std::make_exception_ptr(Error(QStringLiteral("model files missing after unpacking"))));
    }
    in->promise.finish();
  }(this, model, install, alive_);
  return future;
}

void SpeechModelStore::cancel(SpeechModel model) {
  // The entry stays until the coroutine in download() removes it, so isInstalling() holds until
  // then.
  if (auto it = installs_.find(model); it != installs_.end()) it->second->cancel.cancel();
}

bool SpeechModelStore::isInstalling(SpeechModel model) const { return installs_.contains(model); }

std::optional<SpeechModelFiles> SpeechModelStore::installed(SpeechModel model) const {
  SpeechModelFiles files = speechFilesIn(options_.root, model);
  for (const QString *path : {&files.encoder, &files.decoder, &files.tokens, &files.vad})
    if (!QFileInfo::exists(*path)) return std::nullopt;
  return files;
}

QStringList SpeechModelStore::discardUnloadable(SpeechModel model, const QString &why) {
  const SpeechModelFiles files = speechFilesIn(options_.root, model);
  QStringList doomed;
  // The texts tie this to the messages of SpeechWorker: "speech worker crashed while loading the
  // models" matches the second branch, while "speech worker did not answer in time" matches none
  // and removes nothing. Rewording them there changes what is removed here.
  if (why.contains(QLatin1String("recogniser"))) {
    doomed = {files.encoder, files.decoder, files.tokens};
  } else if (why.contains(QLatin1String("voice-activity")) ||
             why.contains(QLatin1String("speech worker crashed while loading")) ||
             why.contains(QLatin1String("speech worker ended while loading"))) {
    doomed = {files.vad};
  }
  QStringList removed;
  for (const QString &path : doomed)
    if (QFile::remove(path)) removed << path;
  return removed;
}

QFuture<void> SpeechModelStore::deleteAll() {
  std::vector<QFuture<SpeechModelFiles>> running;
  for (auto &[model, install] : installs_) {
    install->cancel.cancel();
    running.push_back(install->promise.future());
  }
  QPromise<void> promise;
  QFuture<void> done = promise.future();
  promise.start();
  // Works on its own copies and not on the store. The installs are awaited first because one still
  // writing could put files back during the removal.
  [](std::vector<QFuture<SpeechModelFiles>> wait, QString root, QPromise<void> p) -> QCoro::Task<void> {
    for (auto &f : wait) {
      try {
        co_await f;
      } catch (...) {
        logSwallowed("cancelled model install");  // cancelled: expected
      }
    }
    auto removal = QtConcurrent::run([root] {
      if (QFileInfo::exists(root)) QDir(root).removeRecursively();
    });
    co_await removal;
    p.finish();
  }(std::move(running), options_.root, std::move(promise));
  return done;
}

QCoro::Task<void> SpeechModelStore::fetchChecked(QUrl url, QString target, std::shared_ptr<Install> install,
                                                 std::optional<std::pair<qint64, qint64>> sizeRange,
                                                 bool reportProgress) {
  HttpRequest request;
  request.url = std::move(url);
  request.receiveTimeout = 300s;
  request.cancel = install->cancel;
  // With a range its upper end also bounds the transfer, 64 MiB by default; the archive gets 4
  // GiB.
  request.maxBodyBytes = sizeRange ? sizeRange->second : std::int64_t{4} << 30;
  request.acceptStatus = [](int status) { return status == 200; };
  if (reportProgress) {
    QPointer<SpeechModelStore> self(this);
    std::weak_ptr<Install> weak = install;
    // Runs on the network thread: hand the fraction to our thread.
    request.onProgress = [self, weak](std::int64_t received, std::int64_t total) {
      if (total <= 0 || !self) return;
      // 30 of 120 bytes gives 0.25; more bytes than announced still give 1.
      const double fraction = std::min(1.0, static_cast<double>(received) / static_cast<double>(total));
      QMetaObject::invokeMethod(
          self.data(),
          [weak, fraction] {
            if (auto in = weak.lock(); in && !in->cancel.isCancelled()) in->report(fraction);
          },
          Qt::QueuedConnection);
    };
  }
  auto transfer = client_->download(request, target);
  const HttpResponse response = co_await transfer;

  // The first reason found wins. A missing or unreadable Content-Length leaves `ok` false and
  // skips that comparison; 900 stored bytes of 1000 announced are refused. Both ends of the size
  // range are allowed.
  const QString why = [&]() -> QString {
    const QFileInfo info(target);
    if (!info.exists()) return QStringLiteral("nothing was stored");
    bool ok = false;
    const qint64 announced = response.header("Content-Length").trimmed().toLongLong(&ok);
    if (ok && announced != info.size())
      return QStringLiteral("%1 bytes of %2 announced").arg(info.size()).arg(announced);
    if (sizeRange && (info.size() < sizeRange->first || info.size() > sizeRange->second))
      return QStringLiteral("%1 bytes is no size such a model has").arg(info.size());
    return {};
  }();
  if (!why.isEmpty()) {
    QFile::remove(target);
    throw Error(QStringLiteral("download of %1 refused: %2").arg(request.url.fileName(), why));
  }
}

QCoro::Task<void> SpeechModelStore::run(SpeechModel model, std::shared_ptr<Install> install) {
  const QDir root(options_.root);
  if (!QDir().mkpath(options_.root)) throw Error(QStringLiteral("cannot create ") + options_.root);

  const QString vad = root.filePath(QStringLiteral("silero_vad.onnx"));
  // An existing file is taken as complete, which is why a download bears a name ending in ".part"
  // until it has passed its checks.
  if (!QFileInfo::exists(vad)) {
    const QString part = vad + QStringLiteral(".part");
    const QUrl vadUrl = options_.release.resolved(QUrl(QStringLiteral("silero_vad.onnx")));
    auto fetch =
        fetchChecked(vadUrl, part, install, std::pair{options_.vadMinBytes, options_.vadMaxBytes}, false);
    co_await fetch;
    QFile::remove(vad);
    if (!QFile::rename(part, vad)) throw Error(QStringLiteral("cannot rename ") + part);
  }

  const QString name = speechModelName(model);
  const QString archive = root.filePath(name + QStringLiteral(".tar.bz2"));
  // No size range here, and no skipping when the model is already there: the archive is fetched on
  // each run.
  auto fetch = fetchChecked(archiveUrl(model, options_.release), archive, install, std::nullopt, true);
  co_await fetch;
  // The last point at which a cancel ends the install; unpacking takes no cancel handle and runs
  // to its end.
  if (install->cancel.isCancelled())
    throw HttpException(HttpErrorKind::cancelled, QStringLiteral("cancelled"));
  install->report(std::nullopt);

  auto unpack = QtConcurrent::run([archive, folder = options_.root, name, limits = options_.limits] {
    unpackSpeechModel(archive, folder, name, limits);
  });
  co_await unpack;
}

}  // namespace solvane

/*
 * Answers each logo request at once with a response object and fills it in later from memory, disk
 * or network. The disk and network paths end in one shared closure that decodes the bytes, stores
 * them where asked and delivers the image or an error text. Work on other threads holds only the
 * shared delivery record, never owning the response, which may be deleted first. Downloads are
 * kept on disk as received, while memory holds the decoded and scaled images.
 */
#include "app/images/logo_image_provider.h"

#include "core/error.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent>

namespace solvane {
namespace {

// What a finished lookup hands back to its response. The response may be
// deleted on its own thread at any time; `alive` is cleared under the lock
// first, so a delivery either reaches a live object or is dropped.
struct Delivery {
  QMutex mutex;
  QQuickImageResponse *response = nullptr;  // guarded by mutex
  HttpCancel cancel;
};

class LogoResponse : public QQuickImageResponse {
 public:
  LogoResponse() : delivery_(std::make_shared<Delivery>()) { delivery_->response = this; }
  // Waits for a delivery that is under way on another thread; later ones find null and return.
  ~LogoResponse() override {
    QMutexLocker lock(&delivery_->mutex);
    delivery_->response = nullptr;
  }

  [[nodiscard]] QQuickTextureFactory *textureFactory() const override {
    return QQuickTextureFactory::textureFactoryForImage(image_);
  }
  [[nodiscard]] QString errorString() const override { return error_; }
  void cancel() override { delivery_->cancel.cancel(); }

  [[nodiscard]] const std::shared_ptr<Delivery> &delivery() const { return delivery_; }

  // Hands the outcome over on the response's own thread.
  static void deliver(const std::shared_ptr<Delivery> &d, QImage image, QString error) {
    // The lock is held until the call is queued, so the response cannot be destroyed in between. A
    // call still queued when the response dies is discarded by Qt, because the response is its
    // context object.
    QMutexLocker lock(&d->mutex);
    if (!d->response) return;
    auto *self = static_cast<LogoResponse *>(d->response);
    QMetaObject::invokeMethod(
        self,
        [self, image = std::move(image), error = std::move(error)]() mutable {
          self->image_ = std::move(image);
          self->error_ = std::move(error);
          emit self->finished();
        },
        Qt::QueuedConnection);
  }

 private:
  std::shared_ptr<Delivery> delivery_;
  QImage image_;
  QString error_;
};

// Scales while reading, keeping proportions and only ever shrinking. A width or height of zero or
// less follows from the other: a 200x100 logo requested at height 64 gets width 200 * 64 / 100 =
// 128 and is read as 128x64. Bytes that are not an image give a null image.
QImage decode(const QByteArray &bytes, const QSize &requested) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize full = reader.size();
  if (full.isValid() && (requested.width() > 0 || requested.height() > 0)) {
    QSize target = requested;
    if (target.width() <= 0) target.setWidth(full.width() * target.height() / std::max(1, full.height()));
    if (target.height() <= 0) target.setHeight(full.height() * target.width() / std::max(1, full.width()));
    target = full.scaled(target, Qt::KeepAspectRatio);
    if (target.isValid() && target.width() < full.width()) reader.setScaledSize(target);
  }
  return reader.read();
}

QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

LogoImageProvider::LogoImageProvider(std::shared_ptr<ImageCache> memory, QString diskDir,
                                     std::shared_ptr<HttpClient> client)
    : memory_(std::move(memory)), diskDir_(std::move(diskDir)), client_(std::move(client)) {
  // Logos of channels long gone would otherwise pile up on disk.
  (void)QtConcurrent::run([dir = diskDir_] {
    // The task has its own copy of the folder path, so it does not depend on the provider's
    // lifetime. Age counts from the last write, which a successful download renews.
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(
        -std::chrono::duration_cast<std::chrono::seconds>(kKeptFor).count());
    for (const QFileInfo &file : QDir(dir).entryInfoList(QDir::Files)) {
      if (file.lastModified() < cutoff) QFile::remove(file.filePath());
    }
  });
}

QQuickImageResponse *LogoImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize) {
  auto *response = new LogoResponse;
  const auto delivery = response->delivery();
  const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()));
  // The requested size is part of the memory key, since the decoded image depends on it. The disk
  // name below hashes the address alone, so one download serves all sizes.
  const QString key =
      url.toString() + QStringLiteral("@%1x%2").arg(requestedSize.width()).arg(requestedSize.height());

  if (auto hit = memory_->find(key)) {
    // Delivery is queued even on a hit, so finished() is not emitted before the caller has the
    // response in hand.
    LogoResponse::deliver(delivery, std::move(*hit), {});
    return response;
  }

  const QString diskPath = QDir(diskDir_).filePath(
      QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex()));
  // The closure captures copies rather than `this`, as it runs on worker threads and may outlast
  // the provider.
  const auto memory = memory_;
  const QString dir = diskDir_;
  // Decodes, keeps the bytes on disk when `save` (before the image is handed
  // over, so a later lookup finds them) and delivers.
  const auto finish = [memory, key, requestedSize, delivery, dir, diskPath](
                          const QByteArray &bytes, const QString &failure, bool save) {
    QImage image = bytes.isEmpty() ? QImage() : decode(bytes, requestedSize);
    if (image.isNull()) {
      LogoResponse::deliver(delivery, {}, failure.isEmpty() ? QStringLiteral("not an image") : failure);
      return;
    }
    // Only bytes that decoded get here, so a bad download never replaces a good copy on disk.
    // QSaveFile swaps the file in at commit, so readers do not see a half-written one; a failed
    // write still lets the image be shown.
    if (save && QDir().mkpath(dir)) {
      QSaveFile file(diskPath);
      if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
    }
    memory->insert(key, image);
    LogoResponse::deliver(delivery, std::move(image), {});
  };

  const QFileInfo cached(diskPath);
  if (cached.exists() && cached.lastModified().secsTo(QDateTime::currentDateTime()) <
                             std::chrono::duration_cast<std::chrono::seconds>(kFreshFor).count()) {
    (void)QtConcurrent::run([finish, diskPath] { finish(readFile(diskPath), {}, false); });
    return response;
  }

  HttpRequest request{.url = url,
                      .receiveTimeout = std::chrono::seconds(20),
                      .maxBodyBytes = kMaxLogoBytes,
                      .acceptStatus = [](int status) { return status >= 200 && status < 300; },
                      .cancel = delivery->cancel};
  client_->send(std::move(request))
      .then(QtFuture::Launch::Async, [finish, diskPath](QFuture<HttpResponse> done) {
        QByteArray bytes;
        try {
          bytes = done.result().body;
        } catch (...) {
          // result() rethrows what the request failed with. With no copy on disk the bytes are
          // empty and the response carries this error text. Not saving keeps the copy's old date,
          // so it still counts as stale at the next disk lookup.
          finish(readFile(diskPath), describeCurrent(), false);  // a stale copy stands in
          return;
        }
        finish(bytes, {}, true);
      });
  return response;
}

}  // namespace solvane

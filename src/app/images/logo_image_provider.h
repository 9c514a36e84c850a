#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>

#include <chrono>
#include <memory>

#include "app/images/image_cache.h"
#include "core/http/http_client.h"

namespace solvane {

// Channel logos for QML, registered as the image provider "logo":
//
//   Image { source: "image://logo/" + encodeURIComponent(address); sourceSize.height: 64 }
//
// An image comes from the bounded memory cache, else from the disk cache of
// downloaded logos (fresh for 7 days; an older copy stands in when the
// address cannot be reached; removed after 60 days), else from the network with the program's HTTP
// client. Anything else than a decodable image from an http(s) address with a
// success status is an error, which the Image shows as Image.Error.
class LogoImageProvider : public QQuickAsyncImageProvider {
 public:
  static constexpr std::chrono::hours kFreshFor{24 * 7};
  // Copies not refreshed for this long are removed when the provider starts.
  static constexpr std::chrono::hours kKeptFor{24 * 60};
  static constexpr std::int64_t kMaxLogoBytes = 4 * 1024 * 1024;

  LogoImageProvider(std::shared_ptr<ImageCache> memory, QString diskDir,
                    std::shared_ptr<HttpClient> client = createHttpClient());

  QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

  [[nodiscard]] const std::shared_ptr<ImageCache> &memory() const noexcept { return memory_; }

 private:
  std::shared_ptr<ImageCache> memory_;
  QString diskDir_;
  std::shared_ptr<HttpClient> client_;
};

}  // namespace solvane

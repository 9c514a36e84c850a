/*
 * Checks a bounded image cache by itself, then a logo provider built on such a cache, a disk
 * directory and a local HTTP server. The fixture turns an asynchronous image request into a
 * blocking call that returns the picture and the error text. Providers built within one test share
 * the fixture's directory but not their memory, so a new provider plays the part of a restarted
 * program. The server's request counts tell a cached answer from a download.
 */
#include "app/images/image_cache.h"
#include "app/images/logo_image_provider.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QQuickTextureFactory>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "support/http_server.h"
#include "support/temp_home.h"

namespace solvane {
namespace {

QImage solid(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::red);
  return image;
}

QByteArray png(int w, int h) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  solid(w, h).save(&buffer, "PNG");
  return bytes;
}

TEST(ImageCache, EvictsLeastRecentlyUsedByCountAndBytes) {
  // A 10 x 10 ARGB32 image takes 4 bytes a pixel, 400 in all, so ten times that leaves the count
  // of 3 as the only bound that can bite here.
  const qint64 each = solid(10, 10).sizeInBytes();
  ImageCache cache(3, each * 10);
  for (const char *key : {"a", "b", "c"}) cache.insert(QString::fromLatin1(key), solid(10, 10));
  ASSERT_TRUE(cache.find(QStringLiteral("a")));  // "b" is now the oldest
  cache.insert(QStringLiteral("d"), solid(10, 10));
  EXPECT_EQ(cache.count(), 3);
  EXPECT_FALSE(cache.find(QStringLiteral("b")));
  EXPECT_TRUE(cache.find(QStringLiteral("a")));

  // Now the bytes bind: the bound is 800, so the third insert (1200) pushes out "a".
  ImageCache bytes(100, each * 2);
  for (const char *key : {"a", "b", "c"}) bytes.insert(QString::fromLatin1(key), solid(10, 10));
  EXPECT_EQ(bytes.count(), 2);
  EXPECT_EQ(bytes.bytes(), each * 2);
  EXPECT_FALSE(bytes.find(QStringLiteral("a")));
  // At 40,000 bytes it can never fit, and it must be refused without emptying the cache to make
  // room.
  bytes.insert(QStringLiteral("huge"), solid(100, 100));  // larger than the whole bound
  EXPECT_FALSE(bytes.find(QStringLiteral("huge")));
  EXPECT_EQ(bytes.count(), 2);
  // The old 400 bytes of "b" come off before the new 100 go on: 400 + 100 = 500.
  bytes.insert(QStringLiteral("b"), solid(5, 5));  // replacing keeps the byte count exact
  EXPECT_EQ(bytes.bytes(), each + solid(5, 5).sizeInBytes());
}

class LogoProviderTest : public ::testing::Test {
 protected:
  struct Result {
    QImage image;
    QString error;
  };

  // The address is percent-encoded because it travels as the provider's image id. The spy must
  // exist before the event loop runs, or the finished signal could be missed. A missing texture
  // factory gives a null image.
  Result request(LogoImageProvider &provider, const QUrl &url, QSize size = {}) {
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(QString::fromUtf8(QUrl::toPercentEncoding(url.toString())), size));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    EXPECT_TRUE(finished.wait(10'000));
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return {factory ? factory->image() : QImage(), response->errorString()};
  }

  // Each call starts with an empty memory cache (400 images, 48 MiB) over the same directory.
  std::unique_ptr<LogoImageProvider> makeProvider() {
    return std::make_unique<LogoImageProvider>(std::make_shared<ImageCache>(400, 48 << 20), disk.path());
  }

  test::HttpServer server;
  test::TempDir disk;
};

TEST_F(LogoProviderTest, LoadsScalesAndCachesInMemoryAndOnDisk) {
  server.route("/logo.png", {.body = png(200, 100), .headers = {{"Content-Type", "image/png"}}});
  auto provider = makeProvider();
  // A zero width is left to follow from the height: 200 x 100 at height 50 becomes 100 x 50.
  Result first = request(*provider, server.url("/logo.png"), QSize(0, 50));
  EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
  EXPECT_EQ(first.image.size(), QSize(100, 50));
  request(*provider, server.url("/logo.png"), QSize(0, 50));
  EXPECT_EQ(server.requestsTo("/logo.png").size(), 1u);
  EXPECT_EQ(provider->memory()->count(), 1);

  // A new run finds it on disk.
  auto next = makeProvider();
  // No size is asked for, and the full 200 x 100 comes back, so the disk copy was not the scaled
  // one.
  EXPECT_EQ(request(*next, server.url("/logo.png")).image.size(), QSize(200, 100));
  EXPECT_EQ(server.requestsTo("/logo.png").size(), 1u);
}

TEST_F(LogoProviderTest, AStaleCopyIsRefreshedAndStandsInWhenTheAddressFails) {
  server.route("/logo.png", {.body = png(20, 20)});
  (void)request(*makeProvider(), server.url("/logo.png"));
  const QStringList files = QDir(disk.path()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  // Moves the file's modification time into the past, which stands in for waiting.
  const auto age = [&](int days) {
    QFile file(disk.file(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
  };

  age(8);
  server.route("/logo.png", {.body = png(30, 30)});
  // A new provider is needed, as the memory of an earlier one could answer without looking at the
  // file's age.
  EXPECT_EQ(request(*makeProvider(), server.url("/logo.png")).image.size(), QSize(30, 30));
  EXPECT_EQ(server.requestsTo("/logo.png").size(), 2u);

  age(8);
  server.route("/logo.png", {.status = 500});
  // The server now fails, so the aged 30 x 30 copy is returned, and without an error text.
  const Result stale = request(*makeProvider(), server.url("/logo.png"));
  EXPECT_EQ(stale.image.size(), QSize(30, 30));
  EXPECT_TRUE(stale.error.isEmpty());
}

TEST_F(LogoProviderTest, FailuresAreErrors) {
  // The body is a valid PNG, so only the status can make this one fail; the next has a good status
  // but a body that can't be decoded.
  server.route("/missing.png", {.status = 404, .body = png(10, 10)});
  server.route("/text", {.body = "not an image"});
  auto provider = makeProvider();
  for (const QUrl &url : {server.url("/missing.png"), server.url("/text"), QUrl("file:///etc/hostname")}) {
    const Result r = request(*provider, url);
    EXPECT_TRUE(r.image.isNull()) << url.toString().toStdString();
    EXPECT_FALSE(r.error.isEmpty()) << url.toString().toStdString();
  }
  // A failure must leave nothing in memory or on disk, or later requests would be answered from
  // it.
  EXPECT_EQ(provider->memory()->count(), 0);
  EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace solvane

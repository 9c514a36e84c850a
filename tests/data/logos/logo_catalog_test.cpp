/*
 * Checks how the logo index is downloaded, cached and applied to playlist entries. Each test
 * points the app support folder at a temporary directory and serves two JSON lists from a local
 * server, which the catalog joins into one index and saves as a file. Counting the requests for
 * those lists shows whether an answer came from the network, the file or memory. The file's
 * modification time decides whether it is fresh, so tests set that time instead of waiting.
 */
#include "data/logos/logo_catalog.h"

#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using IndexPtr = std::shared_ptr<const LogoIndex>;

// Logo addresses are listed by channel id alone and names stand in the other list, so a lookup by
// name works only once the two are joined on the id.
const QByteArray kLogos = R"([{"channel":"kan11.il","url":"http://logo/kan.png"},
                              {"channel":"bbcone.uk","url":"http://logo/bbc.png"}])";
const QByteArray kChannels = R"([{"id":"kan11.il","name":"Kan 11"},
                                 {"id":"bbcone.uk","name":"BBC One","alt_names":["BBC 1"]}])";

class LogoCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The override is global state, so it is set before a catalog looks for its cache file and
    // reset in TearDown, or it would outlast this test's directory.
    paths::overrideAppSupportDir(home_.path());
    serveLists(200);
  }
  void TearDown() override { paths::overrideAppSupportDir({}); }

  // The body stays valid whatever the status, so a failure has to be recognised by the status
  // itself. Calling this again replaces the earlier replies.
  void serveLists(int status) {
    server_.route("/api/logos.json", test::Reply{.status = status, .body = kLogos});
    server_.route("/api/channels.json", test::Reply{.status = status, .body = kChannels});
  }
  // One full load counts as 2, one request for each list.
  [[nodiscard]] int listRequests() const {
    return static_cast<int>(server_.requestsTo("/api/logos.json").size() +
                            server_.requestsTo("/api/channels.json").size());
  }
  // A new catalog has no index in memory, so making a second one acts like a restart of the
  // program with the cache file still there.
  [[nodiscard]] LogoCatalog catalog() const { return LogoCatalog(createHttpClient(), server_.url({})); }
  static IndexPtr get(LogoCatalog &c) { return test::await(c.get()); }

  // A cache file holding one id entry, `days` old.
  void writeCache(const QByteArray &logo, int days) const {
    LogoIndex index;
    index.id = {{"kan11.il", QString::fromUtf8(logo)}};
    QFile f(LogoCatalog::cacheFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(index.toJsonBytes());
    // Closed before the ageing step, since data flushed later would set the modification time back
    // to now.
    f.close();
    ageCache(days);
  }
  static void ageCache(int days) {
    QFile f(LogoCatalog::cacheFilePath());
    // Qt can set a file time only on an open file, and ReadWrite, unlike WriteOnly alone, keeps
    // the contents.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
  }

  test::TempDir home_;
  test::HttpServer server_;
};

TEST_F(LogoCatalogTest, DownloadsOnceThenUsesTheCacheForFourteenDays) {
  {
    // The inner scope ends this catalog, so the second one below can get its index only from the
    // file or the network.
    LogoCatalog first = catalog();
    const IndexPtr index = get(first);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->id.value("kan11.il"), "http://logo/kan.png");
    EXPECT_EQ(listRequests(), 2);
    get(first);  // kept in memory
    EXPECT_EQ(listRequests(), 2);
  }
  ASSERT_TRUE(QFile::exists(LogoCatalog::cacheFilePath()));
  ageCache(13);
  LogoCatalog second = catalog();
  const IndexPtr cached = get(second);
  ASSERT_TRUE(cached);
  // Names are looked up in a reduced form: "BBC 1" becomes "bbc1". Finding it here shows that
  // alternative names are saved in the cache file too.
  EXPECT_EQ(cached->name.value("bbc1"), "http://logo/bbc.png");
  EXPECT_EQ(listRequests(), 2);
}

// At 15 days the file is just past the fourteen-day limit. Both the returned index and the file on
// disk must hold the new address afterwards.
TEST_F(LogoCatalogTest, StaleCacheIsReplacedWhenTheDownloadWorks) {
  writeCache("http://old/kan.png", 15);
  LogoCatalog c = catalog();
  const IndexPtr index = get(c);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->id.value("kan11.il"), "http://logo/kan.png");
  EXPECT_EQ(listRequests(), 2);
  EXPECT_EQ(LogoIndex::fromJsonBytes([] {
              QFile f(LogoCatalog::cacheFilePath());
              f.open(QIODevice::ReadOnly);
              return f.readAll();
            }())
                .id.value("kan11.il"),
            "http://logo/kan.png");
}

// An outdated logo is better than none, so the old file is still used when the server answers with
// an error.
TEST_F(LogoCatalogTest, StaleCacheServesWhenTheDownloadFails) {
  const int failures[] = {500, 404};
  for (int status : failures) {
    serveLists(status);
    writeCache("http://old/kan.png", 15);
    LogoCatalog c = catalog();
    const IndexPtr index = get(c);
    ASSERT_TRUE(index) << status;
    EXPECT_EQ(index->id.value("kan11.il"), "http://old/kan.png");
  }
}

// Only the channel list is broken while the logo list stays good, so one bad list is enough to
// fail the load. The last body is valid JSON but an object, where an array is needed. With no
// cache file to fall back on, the result is null.
TEST_F(LogoCatalogTest, EmptyBodyOrBadJsonCountsAsFailure) {
  const QByteArray bodies[] = {"", "not json", "{\"an\":\"object\"}"};
  for (const QByteArray &body : bodies) {
    server_.route("/api/channels.json", test::Reply{.body = body});
    LogoCatalog c = catalog();
    EXPECT_FALSE(get(c)) << body.constData();
  }
}

// The file has just been written, so its age alone would let it pass; the failed parse is what
// leads to the two requests.
TEST_F(LogoCatalogTest, CorruptFreshCacheIsDownloadedAgain) {
  QFile f(LogoCatalog::cacheFilePath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\"id\": [}");
  f.close();
  LogoCatalog c = catalog();
  ASSERT_TRUE(get(c));
  EXPECT_EQ(listRequests(), 2);
  EXPECT_NO_THROW(test::await(LogoCatalog::readCache(LogoCatalog::cacheFilePath())));
}

// A failure is not remembered: two calls make two requests each, hence 4, and the next call
// succeeds once the server does.
TEST_F(LogoCatalogTest, WithoutCacheAFailedLoadIsRetriedByTheNextCall) {
  serveLists(500);
  LogoCatalog c = catalog();
  EXPECT_FALSE(get(c));
  EXPECT_FALSE(get(c));
  EXPECT_EQ(listRequests(), 4);
  serveLists(200);
  EXPECT_TRUE(get(c));

  test::HttpServer gone;
  LogoCatalog refused(createHttpClient(), gone.url({}));
  // The address is taken before the stop, so the catalog points at a port where nothing answers.
  // The cache file left by the successful load above has to go as well, or it would serve the
  // index.
  gone.stop();
  QFile::remove(LogoCatalog::cacheFilePath());
  EXPECT_FALSE(get(refused));
}

// The folder must bear exactly the cache file's name, or the write would succeed and the test
// would show nothing.
TEST_F(LogoCatalogTest, IndexIsKeptWhenOnlyTheCacheWriteFails) {
  // A folder in place of the cache file makes the write fail.
  ASSERT_TRUE(QDir(home_.path()).mkdir("logo_index_v2.json"));
  LogoCatalog c = catalog();
  const IndexPtr index = get(c);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->id.value("bbcone.uk"), "http://logo/bbc.png");
}

// Both calls are made before either is awaited. They must end with the same index object, not just
// equal ones, and with 2 requests instead of 4.
TEST_F(LogoCatalogTest, ConcurrentCallersShareOneLoad) {
  LogoCatalog c = catalog();
  auto a = c.get();
  auto b = c.get();
  const IndexPtr first = test::await(a);
  const IndexPtr second = test::await(b);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(listRequests(), 2);
}

M3uEntry entry(const char *name, std::optional<QString> tvgId = {}, std::optional<QString> tvgName = {},
               std::optional<QString> logo = {}) {
  M3uEntry e;
  const QString title = QString::fromUtf8(name);
  e.setName(title);
  e.setUrl(QStringLiteral("http://stream/") + title);
  e.setTvgId(tvgId);
  e.setTvgName(tvgName);
  e.setLogo(logo);
  return e;
}

// The id is tried first, then the tvg name, and the entry's own name only if there is no tvg name.
// So "nope.il" with "BBC One" gets the BBC logo although the entry is called "Kan 11", and an
// unknown tvg name gives no logo at all.
TEST_F(LogoCatalogTest, FillsMissingLogosByIdThenName) {
  struct Case {
    const char *what;
    M3uEntry in;
    std::optional<QString> logo;
  } cases[] = {
      {"id cut at @", entry("x", "BBCOne.uk@HD"), "http://logo/bbc.png"},
      {"unknown id, known tvg name; own name not used", entry("Kan 11", "nope.il", "BBC One"),
       "http://logo/bbc.png"},
      {"unknown tvg name, own name not looked at", entry("Kan 11", {}, "Unknown"), std::nullopt},
      {"name only", entry("Kan 11"), "http://logo/kan.png"},
      {"alternative name", entry("BBC 1"), "http://logo/bbc.png"},
      {"short key", entry("TV"), std::nullopt},
      {"has a logo already", entry("Kan 11", "kan11.il", {}, "http://own.png"), "http://own.png"},
  };
  std::vector<M3uEntry> in;
  for (const Case &k : cases) in.push_back(k.in);
  LogoCatalog c = catalog();
  const std::vector<M3uEntry> out = test::await(c.fillMissingLogos(in));
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Starts from the whole input entry and changes only the logo, so a change to another field,
    // or to the order, fails the comparison.
    M3uEntry expected = cases[i].in;
    expected.setLogo(cases[i].logo);
    EXPECT_EQ(out[i], expected) << cases[i].what;
  }
}

// The index is loaded only if at least one entry lacks a logo.
TEST_F(LogoCatalogTest, NoMissingLogoLoadsNothing) {
  LogoCatalog c = catalog();
  const std::vector<M3uEntry> in{entry("Kan 11", {}, {}, "http://own.png")};
  EXPECT_EQ(test::await(c.fillMissingLogos(in)), in);
  EXPECT_EQ(listRequests(), 0);
}

// A failed load must not lose entries: the list comes back as it went in.
TEST_F(LogoCatalogTest, NoIndexLeavesEntriesUnchanged) {
  serveLists(500);
  LogoCatalog c = catalog();
  const std::vector<M3uEntry> in{entry("Kan 11")};
  EXPECT_EQ(test::await(c.fillMissingLogos(in)), in);
}

}  // namespace
}  // namespace solvane

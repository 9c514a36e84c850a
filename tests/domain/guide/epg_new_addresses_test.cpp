// A playlist's own guide address loads in the run in which its source is
// added or refreshed, once per run; a stored guide is not fetched again.
// Real database, real downloads from the loopback server.

#include "data/db/app_database.h"
#include "data/sources/source_repository.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/epg_controller.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/sources/refreshing_sources.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Builds a guide around the present moment: the programme began 20 minutes ago and ends in 30, so
// it lies within the window that programmes() reads, whenever the test runs.
QByteArray guideXml() {
  // The time is converted to UTC before the fixed +0000 is appended, so the text names the right
  // moment in any local zone.
  auto at = [](const QDateTime &t) { return t.toUTC().toString("yyyyMMddHHmmss").toUtf8() + " +0000"; };
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv><channel "
         "id=\"news\"><display-name>News</display-name>"
         "</channel><programme start=\"" +
         at(now.addSecs(-1200)) + "\" stop=\"" + at(now.addSecs(1800)) +
         "\" channel=\"news\"><title>Evening Report</title></programme></tv>";
}

class EpgNewAddresses : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route("/guide.xml", test::Reply{.body = guideXml()});
    server.route("/missing.xml", test::Reply{.status = 404});
    const auto playlist = [this](const char *guide) {
      return "#EXTM3U url-tvg=\"" + server.url(guide).toString().toUtf8() +
             "\"\n#EXTINF:-1 tvg-id=\"news\",News\nhttp://127.0.0.1:9/news.ts\n";
    };
    // The two playlists differ only in the guide address in their header: one guide is served, the
    // other answers 404.
    server.route("/list.m3u", test::Reply{.body = playlist("/guide.xml")});
    server.route("/other.m3u", test::Reply{.body = playlist("/missing.xml")});
    scope = std::make_unique<ProviderScope>(std::vector<Override>{
        databaseProvider.overrideWithValue(db),
        prefsProvider.overrideWithValue(PreferenceStore::load(dir.file("preferences.json"))),
    });
  }
  void TearDown() override {
    // Lets detached work end before the scope goes.
    EXPECT_TRUE(test::waitUntil([&] { return !scope->read(epgControllerProvider)->refreshing; }));
  }

  // Waits for the refresh of the source itself. The guide may still be loading on return, so the
  // tests go on to poll for its request and its end.
  std::int64_t addAndRefresh(const char *path) {
    const std::int64_t id =
        test::await(scope->read(sourceRepositoryProvider)->addUrlSource("List", server.url(path).toString()));
    (void)test::await(scope->notifier(refreshingSourcesProvider).refresh(id));
    return id;
  }
  std::vector<EpgProgram> programmes() {
    const QDateTime now = QDateTime::currentDateTime();
    return test::await(db->programsBetween(now.addSecs(-3600), now.addSecs(3600)));
  }

  // Members are destroyed in reverse order: the scope goes before the database it uses, and the
  // database before the directory that holds its file.
  test::HttpServer server;
  test::TempDir dir;
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.file("tovin.sqlite"));
  std::unique_ptr<ProviderScope> scope;
};

TEST_F(EpgNewAddresses, TheGuideOfAnAddedPlaylistLoadsInTheSameRun) {
  const std::int64_t id = addAndRefresh("/list.m3u");
  // The request has to be seen first. Before the load begins, refreshing may still be false, and
  // the next wait alone could pass too early.
  ASSERT_TRUE(test::waitUntil([&] { return server.requestsTo("/guide.xml").size() == 1; }));
  ASSERT_TRUE(test::waitUntil([&] { return !scope->read(epgControllerProvider)->refreshing; }));
  const std::vector<EpgProgram> stored = programmes();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].title, QStringLiteral("Evening Report"));
  EXPECT_TRUE(scope->read(epgControllerProvider)->lastRefresh.has_value());

  // Stored now: another refresh of the source fetches no guide.
  (void)test::await(scope->notifier(refreshingSourcesProvider).refresh(id));
  // Called and awaited directly, so the count below is read after this attempt has ended.
  test::await(scope->notifier(epgControllerProvider).loadNewAddresses());
  EXPECT_EQ(server.requestsTo("/guide.xml").size(), 1u);
}

TEST_F(EpgNewAddresses, AnAddressThatFailsIsTriedOncePerRun) {
  const std::int64_t id = addAndRefresh("/other.m3u");
  ASSERT_TRUE(test::waitUntil([&] { return server.requestsTo("/missing.xml").size() == 1; }));
  ASSERT_TRUE(test::waitUntil([&] { return !scope->read(epgControllerProvider)->refreshing; }));
  // The 404 is counted as one failed guide.
  EXPECT_EQ(scope->read(epgControllerProvider)->failed, 1);

  (void)test::await(scope->notifier(refreshingSourcesProvider).refresh(id));
  test::await(scope->notifier(epgControllerProvider).loadNewAddresses());
  // Nothing was stored for this address, so a stored guide cannot be what holds the count at one;
  // the attempt itself has to be remembered.
  EXPECT_EQ(server.requestsTo("/missing.xml").size(), 1u);
  EXPECT_TRUE(programmes().empty());
}

}  // namespace
}  // namespace solvane

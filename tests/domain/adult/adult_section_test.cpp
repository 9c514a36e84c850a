// The adult section's adding flows over a real database and a loopback
// playlist server, with a scan controller that records its probe requests.
#include "domain/adult/adult_section.h"

#include "core/app_paths.h"
#include "core/detach.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "data/sources/source_catalog.h"
#include "domain/graph/adult_controller.h"
#include "domain/graph/channel_providers.h"
#include "domain/health/scan_controller.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// A paste yields either links or one playlist. Text with an #EXTINF line counts as a playlist, and
// the addresses inside it are then not reported as links.
TEST(PastedSources, ParseFindsLinksOrAPlaylist) {
  struct Case {
    const char *text;
    QStringList links;
    const char *playlist;  // null: none
  };
  // The rows fix these rules: brackets, quotes and trailing punctuation are cut from a link before
  // duplicates are dropped, so "x.m3u" and "x.m3u)." count as one; only lower-case http and https
  // are recognised; a playlist is trimmed at both ends and gains an #EXTM3U line when it has none.
  const Case cases[] = {
      {"", {}, nullptr},
      {"no links here", {}, nullptr},
      {"  http://a.test/x.m3u  \nhttps://b.test/y\nhttp://a.test/x.m3u",
       {"http://a.test/x.m3u", "https://b.test/y"},
       nullptr},
      {"see (http://a.test/list.m3u).", {"http://a.test/list.m3u"}, nullptr},
      {"http://a.test/1,; <http://a.test/2> \"http://a.test/3\" 'http://a.test/4'",
       {"http://a.test/1", "http://a.test/2", "http://a.test/3", "http://a.test/4"},
       nullptr},
      {"HTTP://upper.test/x ftp://f.test/y", {}, nullptr},
      {"http://a.test/x.m3u http://a.test/x.m3u).", {"http://a.test/x.m3u"}, nullptr},
      {"\n#EXTINF:-1,One\nhttp://a.test/1\n", {}, "#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1"},
      {"#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1", {}, "#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1"},
      {"#extinf:-1,One\nhttp://a.test/1", {"http://a.test/1"}, nullptr},  // exact case only
      // Every Unicode white space ends a link: no-break, narrow no-break,
      // ideographic space, next line and the byte-order mark.
      {"http://a.test/1\xC2\xA0http://a.test/2\xE2\x80\xAFhttp://a.test/3\xE3\x80\x80http://a.test/4",
       {"http://a.test/1", "http://a.test/2", "http://a.test/3", "http://a.test/4"},
       nullptr},
      {"http://a.test/5\xC2\x85http://a.test/6\xEF\xBB\xBF", {"http://a.test/5", "http://a.test/6"}, nullptr},
      {"\xEF\xBB\xBF\xC2\xA0#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1\xC2\xA0",
       {},
       "#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1"},
  };
  for (const Case &c : cases) {
    const PastedSources p = PastedSources::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(p.links, c.links) << c.text;
    // A null expectation means no value at all, which is stricter than an empty playlist text.
    if (c.playlist) {
      EXPECT_EQ(p.playlistText, QString::fromUtf8(c.playlist)) << c.text;
    } else {
      EXPECT_FALSE(p.playlistText.has_value()) << c.text;
    }
  }
}

// A trailing slash is ignored, percent escapes are decoded and the query is dropped. An address
// without a usable host comes back unchanged, so a source still gets a name.
TEST(PastedSources, NameForTakesTheLastPathSegmentAndHost) {
  const std::pair<const char *, const char *> cases[] = {
      {"http://a.test/lists/night.m3u", "night.m3u (a.test)"},
      {"https://a.test/lists/", "lists (a.test)"},
      {"https://a.test", "a.test"},
      {"https://a.test/", "a.test"},
      {"http://a.test/my%20list.m3u?x=1", "my list.m3u (a.test)"},
      {"http://", "http://"},
      {"http://exa mple.test/x", "http://exa mple.test/x"},
  };
  for (const auto &[in, out] : cases) {
    EXPECT_EQ(PastedSources::nameFor(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  }
}

// Lists are matched by address, not by label. The source without an address must not hide any
// list.
TEST(OneTapLists, AnAddedListIsNoLongerOffered) {
  EXPECT_TRUE(oneTapLists().empty());  // addresses not known yet
  const std::vector<OneTapList> lists = {{"One", "http://a.test/1"}, {"Two", "http://a.test/2"}};
  Source added;
  added.url = QStringLiteral("http://a.test/2");
  Source file;  // no address
  const auto offered = offeredOneTapLists({added, file}, lists);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].label, QStringLiteral("One"));
  EXPECT_EQ(offeredOneTapLists({}, lists).size(), 2u);
}

// Records probe requests; the first one keeps running, so later ones are ignored.
class RecordingScan final : public ScanController {
 public:
  explicit RecordingScan(std::shared_ptr<std::vector<QStringList>> probes) : probes_(std::move(probes)) {}
  QCoro::Task<void> start(QStringList onlyUrls) override {
    // A request with no addresses is dropped unrecorded, so an empty record means that no probe
    // with streams was asked for. Nothing resets running_, so one controller records at most one
    // request.
    if (running_ || onlyUrls.isEmpty()) co_return;
    running_ = true;
    probes_->push_back(onlyUrls);
  }

 private:
  // Shared with the fixture, because the scope owns the controller while the tests read the
  // record.
  std::shared_ptr<std::vector<QStringList>> probes_;
  bool running_ = false;
};

QByteArray playlist(const QByteArray &prefix, int n) {
  QByteArray out = "#EXTM3U\n";
  for (int i = 0; i < n; ++i) {
    out += "#EXTINF:-1," + prefix + QByteArray::number(i) + "\nhttp://127.0.0.1/" + prefix + "/" +
           QByteArray::number(i) + "\n";
  }
  return out;
}

class AdultFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Redirected before anything else is built, so that application files land in the temporary
    // home.
    paths::overrideAppSupportDir(home.file("support"));
    db = std::make_shared<AppDatabase>(home.file("tovin.sqlite"));
    prefs = PreferenceStore::load(home.file("preferences.json"));
    // Marks every built-in catalog source as already seeded. Otherwise those could be added to the
    // database and upset the exact source counts in the tests.
    QStringList ids;
    for (const CatalogSource &c : kSourceCatalog()) ids << c.id;
    test::awaitBlocking(prefs->setStringList("seededCatalogIds", ids));
    // The flows reach the database, preferences, logos and scan through these overrides. Logo
    // requests go to a loopback server, which keeps the tests off the network.
    scope = std::make_unique<ProviderScope>(std::vector<Override>{
        databaseProvider.overrideWithValue(db),
        prefsProvider.overrideWithValue(prefs),
        logoCatalogProvider.overrideWithValue(
            std::make_shared<LogoCatalog>(createHttpClient(), logoHost.url(""))),
        scanControllerProvider.overrideWith([p = probes] { return std::make_unique<RecordingScan>(p); }),
    });
  }
  void TearDown() override {
    // The scope goes first, since its providers hold the database; the folder override is lifted
    // last.
    scope.reset();
    db.reset();
    paths::overrideAppSupportDir({});
  }
  QString url(const QByteArray &path) { return server.url(path).toString(); }
  std::vector<Source> sources() { return test::await(db->allSources()); }
  // Waits for the sources list to reach the scope (the paste reads it for known addresses).
  void sourcesSettled() { test::await(whenSettled(*scope, sourcesProvider)); }

  test::TempDir home;
  test::HttpServer server, logoHost;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<PreferenceStore> prefs;
  std::unique_ptr<ProviderScope> scope;
  // Created with the fixture, so it already exists when SetUp copies the pointer into the scan
  // override.
  std::shared_ptr<std::vector<QStringList>> probes = std::make_shared<std::vector<QStringList>>();
};

TEST_F(AdultFlows, PastedLinksBecomeSectionSourcesLoadedAndProbedWithoutThePage) {
  server.route("/a.m3u", test::Reply{.body = playlist("a", 2)});
  server.route("/b.m3u", test::Reply{.body = playlist("b", 3)});
  server.route("/other.m3u", test::Reply{.body = playlist("o", 1)});
  // Goes straight into the database, bypassing the flow, so the later check for zero requests
  // holds only if the paste skips this known address.
  test::await(db->addSource(SourcesCompanion::insert(QStringLiteral("Other"), OptText(url("/other.m3u")))));
  sourcesSettled();

  // Four addresses but two new ones: the first is already a source, and /a.m3u appears twice, once
  // in brackets with a full stop.
  const QString text =
      url("/other.m3u") + "\n(" + url("/a.m3u") + ").\n" + url("/a.m3u") + " " + url("/b.m3u");
  // Nobody holds the flow: it runs to its end on the program's providers.
  detach(addPastedAdultSources(*scope, text, QStringLiteral("Pasted list")));
  // /b.m3u is the last new source and has three channels, so its count shows that both downloads
  // are done.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto all = sources();
    return all.size() == 3 && all.back().channelCount == 3;
  }));

  const auto all = sources();
  EXPECT_FALSE(all[0].catalogId.has_value());
  const std::pair<QByteArray, int> added[] = {{"/a.m3u", 2}, {"/b.m3u", 3}};
  // The new sources follow the existing one in pasted order, hence the index i + 1.
  for (int i = 0; i < 2; ++i) {
    const Source &s = all[static_cast<std::size_t>(i) + 1];
    EXPECT_EQ(s.catalogId, kAdultCatalogId);
    EXPECT_EQ(s.url, url(added[i].first));
    EXPECT_EQ(s.name, PastedSources::nameFor(url(added[i].first)));
    EXPECT_EQ(s.channelCount, added[i].second);
    // Exactly one request each: the repeated link caused no second download.
    EXPECT_EQ(server.requestsTo(added[i].first).size(), 1u);
  }
  EXPECT_EQ(server.requestsTo("/other.m3u").size(), 0u);
  // One probe, of exactly the first new source's streams; the second came while it ran.
  ASSERT_EQ(probes->size(), 1u);
  EXPECT_EQ(probes->front(), (QStringList{"http://127.0.0.1/a/0", "http://127.0.0.1/a/1"}));
}

// The two stream addresses in the text must become channels of a single source, not sources of
// their own. The text has no #EXTM3U line, so the stored copy also shows that the header was
// added.
TEST_F(AdultFlows, PastedPlaylistIsStoredAsOneFileSource) {
  const QString text =
      QStringLiteral("#EXTINF:-1,One\nhttp://127.0.0.1/p/1\n#EXTINF:-1,Two\nhttp://127.0.0.1/p/2\n");
  test::await(addPastedAdultSources(*scope, text, QStringLiteral("Pasted list")));
  const auto all = sources();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, QStringLiteral("Pasted list"));
  EXPECT_EQ(all[0].catalogId, kAdultCatalogId);
  EXPECT_EQ(all[0].channelCount, 2);
  // A pasted playlist has no address to load from again, so its text must be kept in a local file.
  ASSERT_TRUE(all[0].localPath.has_value());
  QFile copy(*all[0].localPath);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_TRUE(copy.readAll().startsWith("#EXTM3U\n#EXTINF:-1,One"));
  ASSERT_EQ(probes->size(), 1u);
  EXPECT_EQ(probes->front(), (QStringList{"http://127.0.0.1/p/1", "http://127.0.0.1/p/2"}));
}

// The leading spaces must be gone from the stored address. The source stays in the list with its
// error rather than vanishing, and without channels there is nothing to probe.
TEST_F(AdultFlows, FailedDownloadKeepsItsErrorAndStartsNoProbe) {
  server.route("/gone.m3u", test::Reply{.status = 404});
  test::await(addAdultLink(*scope, QStringLiteral("Gone"), QStringLiteral("  ") + url("/gone.m3u")));
  const auto all = sources();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, QStringLiteral("Gone"));
  EXPECT_EQ(all[0].url, url("/gone.m3u"));
  EXPECT_TRUE(all[0].lastError.has_value());
  EXPECT_TRUE(probes->empty());
}

}  // namespace
}  // namespace solvane

/*
 * Runs playlist sources through their whole life, from adding and refreshing to failing, deleting
 * and syncing with the catalogue, against a real SQLite file and a local HTTP server. A test first
 * routes a reply or stores a source, then lets the repository refresh it, and finally reads the
 * rows back through the database rather than trusting the return value alone. The fixture's
 * temporary folder ties the parts together: it holds the database, the log and the saved playlist
 * copies. Two plain tests cover the error codes and the due check, which need neither server nor
 * database.
 */
#include "data/sources/source_repository.h"

#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"
#include "data/logos/logo_catalog.h"
#include "data/sources/source_catalog.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::await;

// The guide address a.xml appears in both header attributes so that merging and removing
// duplicates can be seen in one refresh. The first entry has an id but no logo, so its logo has to
// come from the catalogue; the second brings its own.
const QByteArray kPlaylist =
    "#EXTM3U x-tvg-url=\"http://g/a.xml\" url-tvg=\"http://g/b.xml, http://g/a.xml\"\n"
    "#EXTINF:-1 tvg-id=\"kan11.il\",Kan 11\nhttp://s/kan\n"
    "#EXTINF:-1 tvg-logo=\"http://own.png\",Own Logo\nhttp://s/own\n";

// The members are built before SetUp() runs, so the database gets its path from home_ directly and
// does not depend on the folder override.
class SourceRepositoryTest : public ::testing::Test {
 protected:
  // The two JSON replies are joined on the channel id kan11.il, the same id as the tvg-id in
  // kPlaylist. Tests that need other playlists add or replace routes later.
  void SetUp() override {
    paths::overrideAppSupportDir(home_.path());
    server_.route("/api/logos.json",
                  test::Reply{.body = R"([{"channel":"kan11.il","url":"http://logo/kan.png"}])"});
    server_.route("/api/channels.json", test::Reply{.body = R"([{"id":"kan11.il","name":"Kan 11"}])"});
    server_.route("/list.m3u", test::Reply{.body = kPlaylist});
  }
  // The override lives outside the fixture object, so it has to be undone here or it would still
  // point at this test's folder when the next one starts.
  void TearDown() override { paths::overrideAppSupportDir({}); }

  // The fixed name "List" matters: the test for dropped entries looks for it in the log line.
  std::int64_t addUrl(const QString &path) {
    return await(repo_.addUrlSource("List", server_.url(path).toString()));
  }
  Source source(std::int64_t id) { return await(db_.sourceById(id)); }
  // Filtering after the read keeps the order in which the database returns the rows, and tests
  // rely on it when they index the result.
  std::vector<Channel> channels(std::int64_t id) {
    std::vector<Channel> all = await(db_.allChannels());
    std::erase_if(all, [id](const Channel &c) { return c.sourceId != id; });
    return all;
  }
  // An empty result means that the refresh succeeded, so comparing with a code also fails when no
  // error came. Exceptions of other types are not caught and end the test.
  std::optional<QString> failureCode(std::int64_t id) {
    try {
      await(repo_.refresh(id));
    } catch (const SourceLoadException &e) {
      return e.code();
    }
    return std::nullopt;
  }

  // Declaration order is construction order here: db_ needs home_, and repo_ needs both server_
  // and db_. Destruction runs backwards, so the folder and server outlive their users.
  test::TempDir home_;
  test::HttpServer server_;
  AppDatabase db_{home_.file("tovin.sqlite")};
  // The limits are short so that the failure cases end quickly: one second without data, three
  // seconds overall, and 1 << 20 = 1048576 bytes for a playlist.
  SourceRepository repo_{
      db_, std::make_shared<LogoCatalog>(createHttpClient(), server_.url({})), nullptr,
      SourceRepositoryOptions{
          .receiveTimeout = 1s, .connectTimeout = 1s, .maxPlaylistBytes = 1 << 20, .totalTimeout = 3s}};
};

TEST_F(SourceRepositoryTest, RefreshStoresChannelsWithLogosAndStampsTheSource) {
  // The padding shows that the two arguments are treated differently: the name is stored exactly
  // as given, while the address loses its surrounding spaces.
  const std::int64_t id =
      await(repo_.addUrlSource("  My list ", "  " + server_.url("/list.m3u").toString() + " "));
  const Source added = source(id);
  EXPECT_EQ(added.name, "  My list ");
  EXPECT_EQ(added.url, server_.url("/list.m3u").toString());
  EXPECT_EQ(added.catalogId, std::nullopt);

  EXPECT_EQ(await(repo_.refresh(id)), 2);
  const Source s = source(id);
  EXPECT_EQ(s.channelCount, 2);
  // The url-tvg list comes first, without the space after its comma. The a.xml from x-tvg-url is
  // already in that list, so it is not added again.
  EXPECT_EQ(s.epgUrls, "http://g/b.xml,http://g/a.xml");
  EXPECT_EQ(s.lastError, std::nullopt);
  ASSERT_TRUE(s.lastRefreshed);
  // The absolute value accepts a stamp slightly on either side of the present, as the two clock
  // readings are taken at different moments.
  EXPECT_LE(std::abs(s.lastRefreshed->secsTo(QDateTime::currentDateTime())), 5);

  const std::vector<Channel> rows = channels(id);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].name(), u"Kan 11");
  EXPECT_EQ(rows[0].position, 0);
  // The logo is found through the entry's tvg-id. The next check shows that an entry with its own
  // tvg-logo keeps it.
  EXPECT_EQ(rows[0].logo(), u"http://logo/kan.png");
  EXPECT_EQ(rows[1].logo(), u"http://own.png");
  EXPECT_EQ(rows[1].position, 1);

  // A later run within 14 days takes the logos from the cache file.
  SourceRepository nextRun(db_, std::make_shared<LogoCatalog>(createHttpClient(), server_.url({})));
  EXPECT_EQ(await(nextRun.refresh(id)), 2);
  EXPECT_EQ(channels(id).at(0).logo(), u"http://logo/kan.png");
  // The counts cover both refreshes. nextRun has a new LogoCatalog with nothing in memory, so a
  // second request here would mean that the cache file was not used.
  EXPECT_EQ(server_.requestsTo("/api/logos.json").size(), 1U);
  EXPECT_EQ(server_.requestsTo("/api/channels.json").size(), 1U);
}

TEST_F(SourceRepositoryTest, FailedRefreshKeepsEverythingButTheErrorCode) {
  // Starting a server and stopping it again yields a port that was free a moment ago, so nothing
  // should be listening there and a connection is refused at once.
  const int refused = [] {
    test::HttpServer gone;
    const int port = gone.port();
    gone.stop();
    return port;
  }();
  const QByteArray ts(188, '\x47');
  // Each case pairs a reply with the code it must store. The trickling body sends one of its 184
  // bytes every 200 ms, so no gap reaches the one second limit, yet only about 15 bytes arrive in
  // three seconds: "tooSlow". The stalled body goes silent after 100 bytes and hits the idle limit
  // instead: "network". The endless body must be rejected for its content before the overall limit
  // runs out.
  struct Case {
    const char *what;
    test::Reply reply;
    const char *code;
  } cases[] = {
      {"not found", {.status = 404, .body = "missing"}, "http:404"},
      {"server error", {.status = 500}, "http:500"},
      {"redirect without target", {.status = 302}, "http:302"},
      {"redirect loop", {.status = 302, .headers = {{"Location", "/fault"}}}, "tooManyRedirects"},
      {"redirect to a file",
       {.status = 302, .headers = {{"Location", "file:///etc/hostname"}}},
       "unsafeRedirect"},
      {"redirect to data", {.status = 301, .headers = {{"Location", "data:,%23EXTM3U"}}}, "unsafeRedirect"},
      // Never idle for a second, but far from done after the overall limit.
      {"trickling body", {.body = kPlaylist, .pieceSize = 1, .piecePause = 200ms}, "tooSlow"},
      {"no answer", {.delay = 30s}, "network"},
      {"stalled body", {.body = QByteArray(64 * 1024, 'x'), .stallAfter = 100}, "network"},
      {"endless body", {.body = ts, .endless = true}, "notM3u"},
      {"HTML page with 200", {.body = "<!DOCTYPE html><html><body>Sign in</body></html>"}, "notM3u"},
      {"not a playlist", {.body = "just some words\nand more words\n"}, "notM3u"},
      {"empty body", {.body = ""}, "notM3u"},
  };
  const std::int64_t id = addUrl("/fault");
  for (const Case &c : cases) {
    // A good refresh before each fault clears the error left by the previous case and gives a
    // fresh row to compare with.
    server_.route("/fault", test::Reply{.body = kPlaylist});
    ASSERT_EQ(await(repo_.refresh(id)), 2) << c.what;
    const Source good = source(id);
    const std::vector<Channel> goodRows = channels(id);

    server_.route("/fault", c.reply);
    EXPECT_EQ(failureCode(id), c.code) << c.what;
    // Comparing with a copy in which just the error differs means that a change to the stamp, the
    // channel count or the guide addresses also fails the case.
    Source expected = good;
    expected.lastError = QString::fromUtf8(c.code);
    EXPECT_EQ(source(id), expected) << c.what;
    EXPECT_EQ(channels(id), goodRows) << c.what;
  }

  // The address is written straight to the row, as the port is known only at run time and the
  // source already holds two channels that must survive.
  SourcesCompanion toRefused;
  toRefused.url = OptText(QStringLiteral("http://127.0.0.1:%1/list.m3u").arg(refused));
  await(db_.updateSource(id, toRefused));
  EXPECT_EQ(failureCode(id), "network");
  // A file address in the url column must not be read from disk. It counts as a failed download,
  // "network", and not as a problem with a local copy, "file".
  SourcesCompanion toFile;
  toFile.url = OptText(QStringLiteral("file:///etc/hostname"));
  await(db_.updateSource(id, toFile));
  EXPECT_EQ(failureCode(id), "network");
  EXPECT_EQ(channels(id).size(), 2U);
}

TEST_F(SourceRepositoryTest, ChannelsAndStampCommitTogether) {
  const std::int64_t id = addUrl("/list.m3u");
  ASSERT_EQ(await(repo_.refresh(id)), 2);
  const Source good = source(id);
  const std::vector<Channel> goodRows = channels(id);

  // The stamp fails after the new channel rows are written: neither may stay.
  await(db_.runJob<void>([](dbdetail::SqliteDb &db) {
    // The trigger fires for updates that name channel_count, so storing the error code afterwards
    // works only if that update leaves the column out. RAISE(ABORT) undoes just the failing
    // statement; the new channel rows disappear only if they were written in the same transaction
    // and it is rolled back.
    db.execScript(
        QStringLiteral("CREATE TRIGGER refuse_stamp BEFORE UPDATE OF channel_count ON sources "
                       "BEGIN SELECT RAISE(ABORT, 'stamp refused'); END;"));
  }));
  // The new playlist has one channel instead of two, so rows left over from the failed run would
  // show up in the comparison.
  server_.route("/list.m3u", test::Reply{.body = "#EXTM3U\n#EXTINF:-1,Only\nhttp://s/only\n"});
  EXPECT_EQ(failureCode(id), "unknown");
  Source expected = good;
  expected.lastError = QStringLiteral("unknown");
  EXPECT_EQ(source(id), expected);
  EXPECT_EQ(channels(id), goodRows);
}

TEST_F(SourceRepositoryTest, SuccessClearsAStoredErrorAndHeaderOnlyPlaylistIsEmpty) {
  const std::int64_t id = addUrl("/flaky");
  server_.route("/flaky", test::Reply{.status = 404});
  EXPECT_EQ(failureCode(id), "http:404");
  // A header without entries is a valid playlist with zero channels, unlike an empty body, which
  // is refused as "notM3u". The missing guide addresses are stored as no value, not as an empty
  // text.
  server_.route("/flaky", test::Reply{.body = "#EXTM3U\n"});
  EXPECT_EQ(await(repo_.refresh(id)), 0);
  const Source s = source(id);
  EXPECT_EQ(s.lastError, std::nullopt);
  EXPECT_EQ(s.epgUrls, std::nullopt);
  EXPECT_EQ(s.channelCount, 0);
}

TEST_F(SourceRepositoryTest, EntriesWithoutANetworkStreamLinkAreDroppedAndCounted) {
  // Nine entries go in and three stay: http, udp and rtp. The other six include links with a
  // well-formed scheme, such as rtmp and av, so a test for "://" would not be enough; the scheme
  // itself has to be on the accepted list.
  server_.route("/mixed.m3u", test::Reply{.body = "#EXTM3U\n"
                                                  "#EXTINF:-1,Web\nhttp://s/web\n"
                                                  "#EXTINF:-1,File\nfile:///etc/passwd\n"
                                                  "#EXTINF:-1,Path\n/etc/passwd\n"
                                                  "#EXTINF:-1,Drive\nC:\\tv\\a.ts\n"
                                                  "#EXTINF:-1,Script\njavascript://alert(1)\n"
                                                  "#EXTINF:-1,Engine\nav://lavfi:sine\n"
                                                  "#EXTINF:-1,Multicast\nudp://@239.0.0.1:1234\n"
                                                  "#EXTINF:-1,Rtmp\nrtmp://s/live/x\n"
                                                  "#EXTINF:-1,Rtp\nrtp://239.0.0.2:5000\n"});
  const std::int64_t id = addUrl("/mixed.m3u");
  EXPECT_EQ(await(repo_.refresh(id)), 3);
  EXPECT_EQ(source(id).channelCount, 3);
  QStringList names;
  for (const Channel &c : channels(id)) names << c.name().toString();
  EXPECT_EQ(names, (QStringList{"Web", "Multicast", "Rtp"}));
  // The log is found in home_ because SetUp() redirected the support folder. The line has to be in
  // the file by the time the refresh has finished.
  QFile log(home_.file("tovin.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(
      "playlist \"List\": 6 entries dropped, their link is not http, https, udp or rtp\n"));
}

TEST_F(SourceRepositoryTest, OverlongLinesAreLeftOutAndCounted) {
  const QByteArray bytes =
      "#EXTM3U\n#EXTINF:-1," + QByteArray(2 << 20, 'N') + "\nhttp://s/a\n#EXTINF:-1,B\nhttp://s/b\n";
  const std::int64_t id = await(repo_.addFileSource(bytes, "Big"));
  EXPECT_EQ(await(repo_.refresh(id)), 2);
  QStringList names;
  for (const Channel &c : channels(id)) names << c.name().toString();
  EXPECT_EQ(names, (QStringList{"a", "B"}));
  QFile log(home_.file("tovin.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(
      "playlist \"Big\": 1 lines left out, longer than 1048576 bytes or an address longer than 65536\n"));
}

TEST_F(SourceRepositoryTest, LatinOnePlaylistIsDecoded) {
  // The byte E9 followed by a space is not valid UTF-8, but in Latin-1 it is é. The space also
  // ends the hex escape, which would otherwise swallow following hex digits.
  server_.route("/latin.m3u", test::Reply{.body = "#EXTM3U\n#EXTINF:-1,Caf\xe9 TV\nhttp://s/cafe\n"});
  const std::int64_t id = addUrl("/latin.m3u");
  EXPECT_EQ(await(repo_.refresh(id)), 1);
  EXPECT_EQ(channels(id).at(0).name(), QStringLiteral("Café TV"));
}

TEST_F(SourceRepositoryTest, ReplacementSourceIsNeverDownloaded) {
  // The catalogue id is what marks this row as the replacement source, so it has to be set at
  // insertion.
  SourcesCompanion row =
      SourcesCompanion::insert("Replacement links", {}, {}, {}, OptTime(QDateTime::currentDateTime()),
                               OptText(kReplacementsCatalogId));
  const std::int64_t id = await(db_.addSource(row));
  M3uEntry e;
  e.setName(u"Spare");
  e.setUrl(u"http://spare");
  await(db_.replaceChannels(id, std::vector<M3uEntry>{e}));
  // The channel was stored without a refresh, so the count is set by hand to agree with the one
  // row.
  SourcesCompanion count;
  count.channelCount = std::int64_t{1};
  await(db_.updateSource(id, count));
  const Source before = source(id);
  // The counter covers every path on the server, so a request to an unexpected address would be
  // noticed too.
  const int requests = server_.requestCount();

  EXPECT_EQ(await(repo_.refresh(id)), 1);
  EXPECT_EQ(source(id), before);
  EXPECT_EQ(channels(id).size(), 1U);
  EXPECT_EQ(server_.requestCount(), requests);
}

TEST_F(SourceRepositoryTest, MissingRowFailsWithTheDatabaseError) {
  // The database is empty, so no row has this id. With no row to hold an error code, the
  // database's own exception comes through instead of a SourceLoadException.
  EXPECT_THROW(await(repo_.refresh(4242)), DatabaseException);
}

TEST_F(SourceRepositoryTest, FileSourceLifecycle) {
  const std::int64_t id = await(repo_.addFileSource(kPlaylist, "Pasted", QStringLiteral("user-adult")));
  const Source s = source(id);
  ASSERT_TRUE(s.localPath);
  // The file name contains the row id, so the row has to exist before the copy can be written.
  // FailedCopyWriteRemovesTheNewRow covers what follows from that order.
  EXPECT_EQ(QFileInfo(*s.localPath).fileName(), QStringLiteral("source_%1.m3u").arg(id));
  EXPECT_EQ(QFileInfo(*s.localPath).absolutePath(), QDir(home_.path()).filePath("playlists"));
  EXPECT_EQ(s.url, std::nullopt);
  EXPECT_EQ(s.catalogId, "user-adult");
  QFile copy(*s.localPath);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), kPlaylist);
  copy.close();
  // Exactly one file means that saving the copy leaves no temporary file beside it.
  EXPECT_EQ(QDir(QDir(home_.path()).filePath("playlists")).entryList(QDir::Files).size(), 1);

  EXPECT_EQ(await(repo_.refresh(id)), 2);
  // Deleting takes the copy, the row and the channels together; the three checks below look at
  // each of them.
  await(repo_.deleteSource(s));
  EXPECT_FALSE(QFile::exists(*s.localPath));
  EXPECT_THROW(await(db_.sourceById(id)), DatabaseException);
  EXPECT_TRUE(channels(id).empty());
}

TEST_F(SourceRepositoryTest, LocalCopyProblems) {
  const std::int64_t id = await(repo_.addFileSource(kPlaylist, "Pasted"));
  const Source s = source(id);
  ASSERT_TRUE(QFile::remove(*s.localPath));
  EXPECT_EQ(failureCode(id), "file");
  EXPECT_NO_THROW(await(repo_.deleteSource(s)));  // copy already gone

  // A row with neither an address nor a local copy is treated as a file source whose copy is
  // missing, hence "file" and not "network".
  const std::int64_t bare = await(db_.addSource(SourcesCompanion::insert("Nothing")));
  EXPECT_EQ(failureCode(bare), "file");
}

TEST_F(SourceRepositoryTest, DeleteNeverTouchesFilesOutsideThePlaylistFolder) {
  // The file lies in the support folder but not in its playlists subfolder, so being somewhere
  // under the support folder is not enough for a file to be deleted.
  const QString outside = home_.file("precious.m3u");
  QFile f(outside);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kPlaylist);
  f.close();
  SourcesCompanion row = SourcesCompanion::insert("Restored");
  const std::int64_t id = await(db_.addSource(row));
  SourcesCompanion path;
  // The path is put into the row directly, since addFileSource() chooses its own location and
  // could not produce this state.
  path.localPath = OptText(outside);
  await(db_.updateSource(id, path));
  await(repo_.deleteSource(source(id)));
  EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(SourceRepositoryTest, FailedCopyWriteRemovesTheNewRow) {
  // A folder where the copy of the next source would go makes the write fail.
  const std::int64_t probe = await(db_.addSource(SourcesCompanion::insert("Probe")));
  // With a single row in the table, SQLite gives the next one the id probe + 1. If the probe is 1,
  // the folder is playlists/source_2.m3u, and a folder cannot be opened for writing as a file.
  ASSERT_TRUE(
      QDir().mkpath(QDir(home_.path()).filePath(QStringLiteral("playlists/source_%1.m3u").arg(probe + 1))));
  try {
    await(repo_.addFileSource(kPlaylist, "Pasted"));
    // FAIL() returns from the test and does not throw by default, so the handler below does not
    // mistake it for the expected error.
    FAIL() << "expected a failure";
  } catch (const SourceLoadException &e) {
    EXPECT_EQ(e.code(), "file");
  }
  // Only the probe is left, so the row inserted for the failed source was taken out again.
  EXPECT_EQ(await(db_.allSources()).size(), 1U);
}

TEST(SourceLoadException, CodesRoundTrip) {
  // Parsing tolerates bad input: "http:abc" keeps its kind and drops the unreadable number,
  // "bogus:7" becomes unknown but keeps the 7, and kinds are case sensitive, so "NOTM3U" is
  // unknown. No code gives no exception.
  struct Case {
    std::optional<QString> code;
    std::optional<SourceLoadException> parsed;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"http:503", SourceLoadException(SourceErrorKind::http, 503)},
      {"http", SourceLoadException(SourceErrorKind::http)},
      {"http:abc", SourceLoadException(SourceErrorKind::http)},
      {"notM3u", SourceLoadException(SourceErrorKind::notM3u)},
      {"network", SourceLoadException(SourceErrorKind::network)},
      {"file", SourceLoadException(SourceErrorKind::file)},
      {"tooSlow", SourceLoadException(SourceErrorKind::tooSlow)},
      {"tooManyRedirects", SourceLoadException(SourceErrorKind::tooManyRedirects)},
      {"unsafeRedirect", SourceLoadException(SourceErrorKind::unsafeRedirect)},
      {"NOTM3U", SourceLoadException(SourceErrorKind::unknown)},
      {"bogus:7", SourceLoadException(SourceErrorKind::unknown, 7)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SourceLoadException::fromCode(c.code), c.parsed) << c.code.value_or("-").toStdString();
  EXPECT_EQ(SourceLoadException(SourceErrorKind::http, 404).code(), "http:404");
  EXPECT_EQ(SourceLoadException(SourceErrorKind::notM3u).toString(), "SourceLoadException(notM3u)");
}

TEST(SourceRepositoryDue, WholeHoursDecide) {
  // The time is read once and used for both the stamp and the check, so the exact boundary cases
  // cannot shift while the test runs.
  const QDateTime now = QDateTime::currentDateTime();
  // With a 24 hour interval, 1439 minutes are 23 whole hours and not yet due, while 1440 are. An
  // interval of 0 is due at once. A source without a stamp is due unless it is disabled.
  struct Case {
    bool enabled;
    std::optional<qint64> minutesAgo;
    std::int64_t refreshHours;
    bool due;
  } cases[] = {
      {true, std::nullopt, 24, true},
      {false, std::nullopt, 24, false},
      {true, 24 * 60 - 1, 24, false},
      {true, 24 * 60, 24, true},
      {true, 90, 1, true},
      {true, 59, 1, false},
      {true, 0, 0, true},
      {true, -120, 1, false},
  };
  for (const Case &c : cases) {
    Source s;
    s.enabled = c.enabled;
    s.refreshHours = c.refreshHours;
    // The sign is turned round, so -120 minutes ago becomes a stamp 7200 seconds in the future, as
    // after the clock was set back. Such a source is not due.
    if (c.minutesAgo) s.lastRefreshed = now.addSecs(-*c.minutesAgo * 60);
    EXPECT_EQ(SourceRepository::isDue(s, now), c.due) << c.minutesAgo.value_or(-1) << " " << c.refreshHours;
  }
}

TEST_F(SourceRepositoryTest, RefreshDueSourcesSkipsFreshAndDisabledAndGoesOnAfterFailures) {
  server_.route("/broken.m3u", test::Reply{.status = 500});
  server_.route("/fresh.m3u", test::Reply{.body = kPlaylist});
  server_.route("/off.m3u", test::Reply{.body = kPlaylist});
  const std::int64_t broken = addUrl("/broken.m3u");
  const std::int64_t fresh = addUrl("/fresh.m3u");
  const std::int64_t off = addUrl("/off.m3u");
  const std::int64_t due = addUrl("/list.m3u");
  SourcesCompanion recent;
  // One hour is shorter than the default interval, so this source counts as fresh. The others have
  // no stamp, which leaves the enabled flag as the one thing that holds back /off.m3u.
  recent.lastRefreshed = OptTime(QDateTime::currentDateTime().addSecs(-3600));
  await(db_.updateSource(fresh, recent));
  SourcesCompanion disabled;
  disabled.enabled = false;
  await(db_.updateSource(off, disabled));

  // The selection happens once, before the first download. A failing source must not make this
  // await throw, or the rest of the list would be lost.
  await(refreshSources(dueSourceIds(await(db_.allSources()), QDateTime::currentDateTime()),
                       [this](std::int64_t id) { return repo_.refresh(id); }));
  EXPECT_EQ(source(broken).lastError, "http:500");
  // Checking for requests instead of channel counts shows that the skipped sources were not even
  // contacted.
  EXPECT_TRUE(server_.requestsTo("/fresh.m3u").empty());
  EXPECT_TRUE(server_.requestsTo("/off.m3u").empty());
  EXPECT_EQ(source(due).channelCount, 2);
}

// A byte every 50 ms never trips the idle limit (120 s) and would hold the
// refresh until the overall limit (10 minutes); the client's speed floor,
// here 1 s long, fails it as too slow and the run takes the next source.
TEST_F(SourceRepositoryTest, ATooSlowSourceFailsAndTheRefreshTakesTheNext) {
  // The body has 184 * 100 = 18400 bytes, which at 50 ms each would take 920 seconds, longer than
  // the overall limit.
  server_.route("/slow.m3u",
                test::Reply{.body = kPlaylist.repeated(100), .pieceSize = 1, .piecePause = 50ms});
  // No options are passed, so the fixture's short timeouts do not apply and cannot end the
  // download before the speed floor does.
  SourceRepository floored(db_, repo_.logos(),
                           std::make_shared<HttpClient>(HttpClientOptions{.lowSpeedTime = 1s}));
  const std::int64_t slow = addUrl("/slow.m3u");
  const std::int64_t next = addUrl("/list.m3u");
  await(refreshSources(
      {slow, next}, [&](std::int64_t id) { return floored.refresh(id); }, 1));
  EXPECT_EQ(source(slow).lastError, "tooSlow");
  EXPECT_EQ(source(slow).channelCount, 0);
  EXPECT_EQ(source(next).lastError, std::nullopt);
  EXPECT_EQ(source(next).channelCount, 2);
}

TEST_F(SourceRepositoryTest, CatalogSyncOffersEachEntryOnce) {
  const CatalogSource &news = *catalogById(QStringLiteral("iptvorg-cat-news"));
  // This source has the address of a catalogue entry but is added by hand before the first sync,
  // so the sync meets a row that it did not create.
  const std::int64_t mine = await(repo_.addUrlSource("My news", news.url));

  const QSet<QString> handled = await(repo_.syncCatalog({}));
  EXPECT_EQ(handled.size(), static_cast<qsizetype>(kSourceCatalog().size()));
  std::vector<Source> rows = await(db_.allSources());
  // The total equals the size of the catalogue although one row existed before: the sync links
  // that row to its entry by address instead of adding a second one, and leaves its name alone.
  EXPECT_EQ(rows.size(), kSourceCatalog().size());
  EXPECT_EQ(source(mine).catalogId, news.id);
  EXPECT_EQ(source(mine).name, "My news");
  for (const Source &s : rows) {
    const CatalogSource *entry = catalogById(s.catalogId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(s.url, entry->url);
    // Rows made by the sync take the entry's id as their name and its default for enabled. The
    // adopted row is left out because it keeps the name the user gave it.
    if (s.id != mine) {
      EXPECT_EQ(s.name, entry->id);
      EXPECT_EQ(s.enabled, entry->on) << entry->id.toStdString();
    }
  }

  // Passing the returned set back in has to change nothing, neither the set nor a single field of
  // a row.
  EXPECT_EQ(await(repo_.syncCatalog(handled)), handled);
  EXPECT_EQ(await(db_.allSources()), rows);

  // A deleted catalogue source stays deleted while its id is handled, and
  // comes back when it is not.
  const Source sports = *std::find_if(rows.begin(), rows.end(),
                                      [](const Source &s) { return s.catalogId == "iptvorg-cat-sports"; });
  await(repo_.deleteSource(sports));
  await(repo_.syncCatalog(handled));
  EXPECT_EQ(await(db_.allSources()).size(), rows.size() - 1);
  // The handled set, not the absence of a row, decides whether an entry is offered, so taking the
  // id out brings the deleted source back.
  QSet<QString> withoutSports = handled;
  withoutSports.remove("iptvorg-cat-sports");
  await(repo_.syncCatalog(withoutSports));
  EXPECT_EQ(await(db_.allSources()).size(), rows.size());
}

TEST_F(SourceRepositoryTest, EnableCatalogListsSwitchesOnOnce) {
  const QSet<QString> handled = await(repo_.syncCatalog({}));
  ASSERT_FALSE(handled.isEmpty());
  const std::vector<Source> rows = await(db_.allSources());
  for (const Source &s : rows) {
    // Two of the three lists used below are switched off; iptvorg-cat-outdoor is left as the sync
    // made it.
    if (s.catalogId == "iptvorg-cat-lifestyle" || s.catalogId == "iptvorg-cat-auto") {
      SourcesCompanion off;
      off.enabled = false;
      await(db_.updateSource(s.id, off));
    }
  }
  const QSet<QString> ids{"iptvorg-cat-lifestyle", "iptvorg-cat-outdoor", "iptvorg-cat-auto"};
  // The result names just the lists that were actually switched on, so outdoor is missing. A QSet
  // has no fixed order, so the order of the result must come from something other than the
  // argument.
  EXPECT_EQ(await(repo_.enableCatalogLists(ids)), (QStringList{"iptvorg-cat-lifestyle", "iptvorg-cat-auto"}));
  EXPECT_TRUE(await(repo_.enableCatalogLists(ids)).isEmpty());
  for (const Source &s : await(db_.allSources())) {
    if (s.catalogId && ids.contains(*s.catalogId)) {
      EXPECT_TRUE(s.enabled);
    }
  }
}

}  // namespace
}  // namespace solvane

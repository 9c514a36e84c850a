/*
 * Drives EpgRepository end to end: a local HTTP server hands out guides, the repository downloads
 * them into a working folder and imports them into a real SQLite file, and the tests read the
 * tables back. An import writes its programmes to a table of its own generation, which stays
 * hidden until it is complete, so a failed or killed refresh must leave the previous guide whole.
 * Most scenarios therefore store a good guide first, then break the address, the process or the
 * disk, and compare the tables. Clean-up of folders, hidden generations and reserve files is
 * tested both at a refresh and at a start.
 */
#include "data/epg/epg_repository.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"
#include "data/epg/epg_match.h"
#include "support/full_disk_vfs.h"
#include "support/gzip.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace solvane {
namespace {

// The time is converted to UTC first, because the offset is fixed text: 14:30 at two hours ahead
// of UTC has to be written as 123000 +0000.
QByteArray xmltvTime(const QDateTime &t) {
  return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000";
}

// A guide of one channel with programmes around now.
QByteArray guide(const QByteArray &channelId, const QByteArray &title) {
  // Read once, so the programmes join without gaps or overlaps.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QByteArray xml = "<?xml version=\"1.0\"?><tv><channel id=\"" + channelId + "\"><display-name>" + channelId +
                   "</display-name></channel>";
  // Five programmes of an hour each, from two hours ago to three hours ahead. Together with the
  // old one below, which is filtered out, this is why the tests expect a count of 5 for a stored
  // guide.
  for (int h = -2; h < 3; ++h) {
    xml += "<programme start=\"" + xmltvTime(now.addSecs(h * 3600)) + "\" stop=\"" +
           xmltvTime(now.addSecs((h + 1) * 3600)) + "\" channel=\"" + channelId + "\"><title>" + title +
           "</title></programme>";
  }
  // Ended before the window (6 hours back without catch-up): never stored.
  xml += "<programme start=\"" + xmltvTime(now.addDays(-2)) + "\" stop=\"" +
         xmltvTime(now.addDays(-2).addSecs(3600)) + "\" channel=\"" + channelId +
         "\"><title>old</title></programme>";
  return xml + "</tv>";
}

// A guide of two channels, the second without programmes.
QByteArray gzipFreeGuide() {
  QByteArray xml = guide("good.il", "Good again");
  // The added channel has neither a display name nor programmes, so a stored copy counts as 2
  // channels and still 5 programmes.
  return xml.replace("</tv>", "<channel id=\"other.il\"/></tv>");
}

// Members are destroyed in reverse order, so the repository goes before the database, and the
// disk, declared first, outlives the database files opened through it. Keep that order when adding
// members.
class EpgRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_shared<AppDatabase>(home_.file("tovin.sqlite"));
    // The id is kept because announce() later changes the guide addresses of this one source.
    sourceId_ = test::await(
        db_->addSource(SourcesCompanion::insert(QStringLiteral("list"), OptText("http://x/list.m3u"))));
    repo_ = std::make_unique<EpgRepository>(db_, createHttpClient(), temp_.path());
  }

  // A repository with limits that tests reach at once.
  std::unique_ptr<EpgRepository> tightRepo() {
    // The total limit of 300 ms lies far below the receive limit of 10 s, so a download that
    // stalls and one that drips both end at the total limit. Database and working folder are
    // shared with repo_, so the tight repository works on guides that repo_ stored.
    EpgRepositoryOptions options;
    options.receiveTimeout = std::chrono::seconds(10);
    options.totalTimeout = std::chrono::milliseconds(300);
    options.maxGuideBytes = 1024 * 1024;
    options.store.limits.maxUnpackedBytes = 1024 * 1024;
    return std::make_unique<EpgRepository>(db_, createHttpClient(), temp_.path(), options);
  }

  // Replaces the announced addresses of the source; an empty list withdraws them all. The
  // separator has blanks around the comma, so the reader of the list has to trim its entries.
  void announce(const QStringList &paths) {
    QStringList urls;
    for (const QString &p : paths) urls << server_.url(p).toString();
    SourcesCompanion change;
    change.epgUrls = OptText(urls.join(QStringLiteral(" , ")));
    test::await(db_->updateSource(sourceId_, change));
  }

  // source url -> (channels, programmes in the file, hidden ones included)
  std::map<QString, std::pair<int, int>> stored() {
    return test::await(db_->runJob<std::map<QString, std::pair<int, int>>>([](dbdetail::SqliteDb &db) {
      std::map<QString, std::pair<int, int>> out;
      auto st = db.prepare("SELECT source_url, COUNT(*) FROM epg_channels GROUP BY source_url");
      while (st.step()) out[st.text(0)].first = static_cast<int>(st.int64(1));
      // The generations are collected first because a table name cannot be bound as a parameter:
      // each programme table needs a statement of its own, with the number put into the text.
      std::vector<std::pair<std::int64_t, QString>> imports;
      auto si = db.prepare("SELECT generation, source_url FROM epg_imports");
      while (si.step()) imports.emplace_back(si.int64(0), si.text(1));
      for (const auto &[generation, source] : imports) {
        auto sp = db.prepare("SELECT COUNT(*) FROM epg_programs_" + std::to_string(generation));
        // Adds up over all generations of an address, so an unfinished import shows as a surplus,
        // such as 5 + 1 = 6. The check for more than zero keeps an empty table from creating an
        // entry for an address without channels.
        if (sp.step() && sp.int64(0) > 0) out[source].second += static_cast<int>(sp.int64(0));
      }
      return out;
    }));
  }

  // The address of each programme table in the file ("none" for a table of
  // no import), and the stored channel keys.
  std::pair<QStringList, QStringList> guideTables() {
    return test::await(db_->runJob<std::pair<QStringList, QStringList>>([](dbdetail::SqliteDb &db) {
      std::pair<QStringList, QStringList> out;
      // The left join keeps tables that no import refers to, which would otherwise go unnoticed.
      // The digit in the pattern restricts the match to numbered tables, and the sorting makes the
      // lists comparable.
      auto st = db.prepare(
          "SELECT COALESCE(i.source_url, 'none') FROM sqlite_master AS m LEFT JOIN epg_imports AS i ON "
          "m.name = "
          "'epg_programs_' || i.generation WHERE m.type = 'table' AND m.name GLOB 'epg_programs_[0-9]*' "
          "ORDER BY 1");
      while (st.step()) out.first << st.text(0);
      auto sk = db.prepare("SELECT channel_id FROM epg_channel_ids ORDER BY 1");
      while (sk.step()) out.second << sk.text(0);
      return out;
    }));
  }

  // Gives the same text that announce() stores, so it can serve as the key into stored() and into
  // the result lists.
  QString url(const QString &path) const { return server_.url(path).toString(); }

  // Opened through it, so every write of the database counts against its budget.
  test::FullDiskVfs disk_;
  test::TempDir home_;
  test::TempDir temp_;
  test::HttpServer server_;
  std::shared_ptr<AppDatabase> db_;
  std::int64_t sourceId_ = 0;
  std::unique_ptr<EpgRepository> repo_;
};

TEST_F(EpgRepositoryTest, StoresGoodAddressesAndKeepsTheRowsOfFailedOnes) {
  server_.route("/good.xml", test::Reply{.body = guide("good.il", "Good")});
  server_.route("/broken.xml", test::Reply{.body = guide("broken.il", "Before")});
  // The address in the middle has no route. Its failure must not stop the one after it, and both
  // result lists keep the announced order.
  announce({"/good.xml", "/missing.xml", "/broken.xml"});
  const EpgRefreshResult first = test::await(repo_->refresh({}));
  EXPECT_EQ(first.ok, (QStringList{url("/good.xml"), url("/broken.xml")}));
  EXPECT_EQ(first.failed, QStringList{url("/missing.xml")});

  // The display-name element is never closed, so the parser meets the fault after it has already
  // seen the channel. Rows taken from the file up to that point must not replace the stored ones.
  server_.route("/broken.xml", test::Reply{.body = "<tv><channel id=\"broken.il\"><display-name>x</tv>"});
  server_.route("/good.xml", test::Reply{.body = gzipFreeGuide()});
  const EpgRefreshResult second = test::await(repo_->refresh({}));
  EXPECT_EQ(second.ok, QStringList{url("/good.xml")});
  EXPECT_EQ(second.failed, (QStringList{url("/missing.xml"), url("/broken.xml")}));

  const auto rows = stored();
  // Still 5 programmes, not 10: the second import took the place of the first instead of adding to
  // it.
  EXPECT_EQ(rows.at(url("/good.xml")), std::make_pair(2, 5));
  EXPECT_EQ(rows.at(url("/broken.xml")), std::make_pair(1, 5));  // the rows of the first run
  EXPECT_FALSE(rows.contains(url("/missing.xml")));
  EXPECT_TRUE(QDir(temp_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(EpgRepositoryTest, AddressesNoLongerChosenAreCleanedUp) {
  server_.route("/a.xml", test::Reply{.body = guide("a.il", "A")});
  server_.route("/b.xml", test::Reply{.body = guide("b.il", "B")});
  announce({"/a.xml", "/b.xml"});
  (void)test::await(repo_->refresh({}));
  EXPECT_EQ(stored().size(), 2u);
  // One table per address, after a refresh that replaced both too.
  const std::pair<QStringList, QStringList> both{{url("/a.xml"), url("/b.xml")}, {"a.il", "b.il"}};
  EXPECT_EQ(guideTables(), both);

  announce({"/a.xml"});
  // a.xml is both announced and manual but is fetched once. b.xml is no longer announced, and
  // being passed here is enough to keep its rows.
  const EpgRefreshResult manual = test::await(repo_->refresh({url("/a.xml"), url("/b.xml")}));
  EXPECT_EQ(manual.ok, (QStringList{url("/a.xml"), url("/b.xml")}));  // b now as a manual address
  EXPECT_EQ(guideTables(), both);
  // With no address left there is nothing to download, yet the refresh still has to clean up, down
  // to the tables and the channel keys.
  announce({});
  (void)test::await(repo_->refresh({}));
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(guideTables(), (std::pair<QStringList, QStringList>{}));
}

TEST_F(EpgRepositoryTest, TheFirstStoredChannelOwnsASharedName) {
  // "zz" is stored before "aa": stored order, not id order, decides.
  test::await(repo_->saveGuide(QStringLiteral("http://one.xml"),
                               XmltvData{{{QStringLiteral("zz"), {QStringLiteral("Same Name")}, {}}}, {}}));
  test::await(repo_->saveGuide(QStringLiteral("http://two.xml"),
                               XmltvData{{{QStringLiteral("aa"), {QStringLiteral("Same Name")}, {}},
                                          {QStringLiteral("bb"), {}, QStringLiteral("http://logo")}},
                                         {}}));
  // The rows arrive through a callback, hence the wait for the pointer before anything is read
  // from them.
  auto watch = db_->watchEpgChannels();
  std::shared_ptr<const std::vector<EpgChannel>> rows;
  watch->onData([&](auto r) { rows = std::move(r); });
  ASSERT_TRUE(test::waitUntil([&] { return rows != nullptr; }));
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ(rows->at(0).id, QStringLiteral("zz"));
  // A channel without display names is stored with its id as its name, so it can still be found by
  // name.
  EXPECT_EQ(rows->at(2), (EpgChannel{QStringLiteral("bb"), QStringLiteral("bb"),
                                     QStringLiteral("http://logo"), QStringLiteral("http://two.xml")}));
  EXPECT_EQ(EpgIndex::build(*rows).names.value(QStringLiteral("samename")), QStringLiteral("zz"));
}

TEST_F(EpgRepositoryTest, AGuidePastItsLimitsFailsWithALoggedReasonAndTheStoredOneStays) {
  const test::TempDir support;
  // The log is redirected before the reset, so the lines of this test go to a folder of its own
  // and the text read below holds nothing from other tests.
  paths::overrideAppSupportDir(support.path());
  AppLog::resetForTesting();
  const QStringList paths = {"/drip.xml?password=hunter2",
                             "/stall.xml",
                             "/endless.xml",
                             "/entities.xml",
                             "/deep.xml",
                             "/inflated.xml"};
  server_.route("/drip.xml", test::Reply{.body = guide("drip.il", "Drip")});
  server_.route("/stall.xml", test::Reply{.body = guide("stall.il", "Stall")});
  server_.route("/endless.xml", test::Reply{.body = guide("endless.il", "Endless")});
  server_.route("/entities.xml", test::Reply{.body = guide("entities.il", "Entities")});
  server_.route("/deep.xml", test::Reply{.body = guide("deep.il", "Deep")});
  server_.route("/inflated.xml", test::Reply{.body = guide("inflated.il", "Inflated")});
  announce(paths);
  // All six are stored under the normal limits first. Without that, "the stored one stays" would
  // be compared against empty tables.
  EXPECT_EQ(test::await(repo_->refresh({})).ok.size(), 6);
  const auto before = stored();

  const QByteArray body = guide("x", "Long");
  // The body is about 750 bytes, so pieces of 16 bytes need some 47 pauses of 50 ms, more than 2 s
  // against a limit of 0.3 s. Data keeps arriving all the while, so an idle limit would not end
  // it.
  server_.route("/drip.xml",
                test::Reply{.body = body, .pieceSize = 16, .piecePause = std::chrono::milliseconds(50)});
  server_.route("/stall.xml", test::Reply{.body = body, .stallAfter = 10});
  // Sixteen pieces of 64 KiB make exactly 1 MiB, so the size limit is passed at the seventeenth.
  server_.route("/endless.xml", test::Reply{.body = QByteArray(64 * 1024, ' '), .endless = true});
  // About 115 KB that would store descriptions of 500,000,000 characters.
  QByteArray refs;
  for (int i = 0; i < 5000; ++i) refs += "&e;";
  // The references go into each programme of the guide, and the text as sent stays below the 1 MiB
  // download limit. The failure therefore has to come from expanding the entities, not from the
  // size of the file.
  const QByteArray entities =
      guide("entities.il", "Entities")
          .replace("<tv>", "<!DOCTYPE tv [<!ENTITY e \"" + QByteArray(100000, 'x') + "\">]><tv>")
          .replace("</title>", "</title><desc>" + refs + "</desc>");
  server_.route("/entities.xml", test::Reply{.body = entities});
  // 2 KB of gzip: elements nested a million deep; 2 MiB of blank space.
  server_.route("/deep.xml", test::Reply{.body = test::gzip("<tv>" + QByteArray("<a>").repeated(1'000'000))});
  // Well-formed and shallow, so size is the one limit it breaks. The blanks follow the programmes,
  // so the limit is reached after good rows have been read, and those must not be kept either.
  server_.route(
      "/inflated.xml",
      test::Reply{.body = test::gzip(guide("inflated.il", "Inflated")
                                         .replace("</tv>", QByteArray(2 * 1024 * 1024, ' ') + "</tv>"))});
  const EpgRefreshResult result = test::await(tightRepo()->refresh({}));
  EXPECT_TRUE(result.ok.isEmpty());
  EXPECT_EQ(result.failed.size(), 6);
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(QDir(temp_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

  // Without a log file the name is empty and opening fails, so the assertion below stops the test
  // instead of searching an empty text.
  QFile log(test::await(AppLog::file()).value_or(QString()));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  paths::overrideAppSupportDir({});
  AppLog::resetForTesting();
  // Two lines, one for the dripping address and one for the stalled one.
  EXPECT_EQ(text.count(QStringLiteral("within its time limit of 0.3 s")), 2) << text.toStdString();
  EXPECT_TRUE(
      text.contains(url("/endless.xml") + QStringLiteral(" not updated, the stored one is kept: download "
                                                         "larger than the guide size limit of 1 MiB")))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(url("/entities.xml") + QStringLiteral(" not updated, the stored one is kept: entities "
                                                          "expand past")))
      << text.toStdString();
  // Unpacked, this guide is about 3 MB and would break the size limit as well. The depth has to be
  // noticed first, at the 65th level, for this reason to be logged.
  EXPECT_TRUE(
      text.contains(url("/deep.xml") + QStringLiteral(" not updated, the stored one is kept: elements "
                                                      "nested deeper than 64 levels")))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(url("/inflated.xml") +
                    QStringLiteral(" not updated, the stored one is kept: guide larger than 1 MiB unpacked")))
      << text.toStdString();
  // The query of the first address carries a password, which must not reach the log even though
  // the failure of that address is reported.
  EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
}

TEST_F(EpgRepositoryTest, ASlowAddressDoesNotHoldBackTheOthers) {
  // The first address answers only once the third has been asked for.
  std::mutex mutex;
  std::condition_variable reached;
  bool thirdAsked = false;
  bool overtaken = false;
  server_.route("/slow.xml", [&](const test::RecordedRequest &) {
    std::unique_lock lock(mutex);
    // The wait is a third of the test's own limit, so a refresh that took one address at a time
    // would end with overtaken still false instead of hanging. The condition also covers a third
    // request that came before the wait began.
    overtaken = reached.wait_for(lock, test::kWaitTimeout / 3, [&] { return thirdAsked; });
    return test::Reply{.status = 404};
  });
  server_.route("/second.xml", test::Reply{.body = guide("second.il", "Second")});
  server_.route("/third.xml", [&](const test::RecordedRequest &) {
    {
      std::lock_guard lock(mutex);
      thirdAsked = true;
    }
    // The flag is set under the lock and the notification follows once it is released, so the
    // woken handler can take the mutex at once.
    reached.notify_all();
    return test::Reply{.body = guide("third.il", "Third")};
  });
  announce({"/slow.xml", "/second.xml", "/third.xml"});
  const EpgRefreshResult result = test::await(repo_->refresh({}));
  EXPECT_TRUE(overtaken);
  EXPECT_EQ(result.ok, (QStringList{url("/second.xml"), url("/third.xml")}));
  EXPECT_EQ(result.failed, QStringList{url("/slow.xml")});
}

// A byte every 50 ms never trips the idle limit and would hold the address
// for the overall limit (30 minutes); the client's speed floor, here 1 s
// long, fails it with its reason, and the other address is stored.
TEST_F(EpgRepositoryTest, AnAddressBelowTheSpeedFloorFailsWithItsReason) {
  const test::TempDir support;
  paths::overrideAppSupportDir(support.path());
  AppLog::resetForTesting();
  // One byte every 50 ms is about 20 bytes per second, without end.
  server_.route("/trickle.xml",
                test::Reply{.body = "<", .piecePause = std::chrono::milliseconds(50), .endless = true});
  server_.route("/good.xml", test::Reply{.body = guide("good.il", "Good")});
  announce({"/trickle.xml", "/good.xml"});
  EpgRepository floored(
      db_, std::make_shared<HttpClient>(HttpClientOptions{.lowSpeedTime = std::chrono::seconds(1)}),
      temp_.path());
  const EpgRefreshResult result = test::await(floored.refresh({}));
  EXPECT_EQ(result.ok, QStringList{url("/good.xml")});
  EXPECT_EQ(result.failed, QStringList{url("/trickle.xml")});
  QFile log(test::await(AppLog::file()).value_or(QString()));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  paths::overrideAppSupportDir({});
  AppLog::resetForTesting();
  EXPECT_TRUE(text.contains(url("/trickle.xml") +
                            QStringLiteral(" not updated, the stored one is kept: download too slow")))
      << text.toStdString();
}

TEST_F(EpgRepositoryTest, AnImportCutShortIsRemovedByTheNextRefresh) {
  server_.route("/a.xml", test::Reply{.body = guide("a.il", "A")});
  announce({"/a.xml"});
  (void)test::await(repo_->refresh({}));
  // What a refresh killed part-way through storing leaves behind.
  const std::int64_t generation = test::await(db_->beginEpgImport(url("/a.xml")));
  EpgProgram left;
  left.channelId = QStringLiteral("a.il");
  left.start = QDateTime::currentDateTimeUtc();
  left.stop = left.start.addSecs(60);
  left.title = QStringLiteral("half");
  test::await(db_->addEpgImportPrograms(generation, url("/a.xml"), {left}));
  // Five programmes of the finished import and one of the open one. The channel count stays at 1,
  // as adding programmes stores no channel.
  EXPECT_EQ(stored().at(url("/a.xml")), std::make_pair(1, 6));

  (void)test::await(repo_->refresh({}));
  EXPECT_EQ(stored().at(url("/a.xml")), std::make_pair(1, 5));
  EXPECT_TRUE(test::await(db_->hiddenEpgGenerations()).isEmpty());
}

TEST_F(EpgRepositoryTest, RemovesTheWorkingFoldersOfKilledRefreshesOnly) {
  namespace fs = std::filesystem;
  const fs::path root = temp_.path().toStdString();
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  // The file is stamped before the folder, and the folder last of all, because creating a file in
  // it renews the folder's own time. Two hours is old enough here to count as abandoned.
  auto folder = [&](const char *name, bool aged) {
    fs::create_directory(root / name);
    QFile file(QString::fromStdString((root / name / "epg_0.xml").string()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    if (aged) {
      fs::last_write_time(root / name / "epg_0.xml", old);
      fs::last_write_time(root / name, old);
    }
  };
  folder("solvane-guide-Ab12Cd", true);                                    // left by a killed refresh
  QTemporaryDir made(temp_.file(QStringLiteral("solvane-guide-XXXXXX")));  // named as a refresh names it
  // The object must not delete the folder itself, or its absence would prove nothing about the
  // refresh.
  made.setAutoRemove(false);
  fs::last_write_time(made.path().toStdString(), old);
  folder("solvane-guide-Xy34Zw", false);  // still in use
  folder("solvane-guide-notes", true);    // not a name of ours
  folder("my-guide-Ab12Cd", true);
  // A plain file with a fitting name and age. It has to stay, since the clean-up is for folders.
  QFile plain(QString::fromStdString((root / "solvane-guide-Ef56Gh").string()));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  fs::last_write_time(root / "solvane-guide-Ef56Gh", old);

  (void)test::await(repo_->refresh({}));
  QStringList left = QDir(temp_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
  left.sort();
  // Two are gone: the aged folder Ab12Cd and the one named by QTemporaryDir. The others lack the
  // age, the six-character ending, the prefix or the folder.
  EXPECT_EQ(left, (QStringList{"my-guide-Ab12Cd", "solvane-guide-Ef56Gh", "solvane-guide-Xy34Zw",
                               "solvane-guide-notes"}));
}

// Rows of times no programme has, stored by an earlier version, go at the
// next refresh even when their address fails.
TEST_F(EpgRepositoryTest, TheCleanUpRemovesImpossibleProgrammesStoredEarlier) {
  announce({"/gone.xml"});
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Start and length are given in seconds relative to now. The lengths lie on both sides of the
  // rule: exactly seven days stays, eight days goes, and so does a programme that stops at or
  // before its start. The factor 7973 is 64 bits wide because the product, about 251 thousand
  // million seconds, does not fit into 32.
  auto programme = [&](const char *title, std::int64_t startSecs, std::int64_t lengthSecs) {
    XmltvProgramme p;
    p.channelId = QStringLiteral("a.il");
    p.start = now.addSecs(startSecs);
    p.stop = p.start.addSecs(lengthSecs);
    p.title = QString::fromLatin1(title);
    return p;
  };
  test::await(repo_->saveGuide(
      url("/gone.xml"),
      XmltvData{{{QStringLiteral("a.il"), {}, {}}},
                {programme("an hour", 0, 3600), programme("seven days", -3600, 7 * 86400),
                 programme("eight days", -3600, 8 * 86400), programme("stop at start", 0, 0),
                 programme("stop before start", 0, -60),
                 programme("thousands of years", -3600, std::int64_t{7973} * 365 * 86400)}}));
  // The address has no route, so its stored guide is kept. The impossible rows must go all the
  // same.
  EXPECT_EQ(test::await(repo_->refresh({})).failed, QStringList{url("/gone.xml")});
  QStringList titles;
  // All six programmes start within an hour of now, so a title missing from this list was removed
  // and did not merely fall outside the range.
  for (const EpgProgram &p : test::await(db_->programsBetween(now.addDays(-1), now.addDays(1))))
    titles << p.title;
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"an hour", "seven days"}));
}

// A refresh killed while it stored a guide leaves a hidden generation and
// its working folder with a partial download; both go at the next start,
// the stored guide stays whole. A folder whose refresh still runs stays.
TEST_F(EpgRepositoryTest, WhatAKilledRefreshLeftIsRemovedAtTheNextStart) {
  server_.route("/a.xml", test::Reply{.body = guide("a.il", "A")});
  announce({"/a.xml"});
  (void)test::await(repo_->refresh({}));
  const auto before = stored();
  const std::int64_t generation = test::await(db_->beginEpgImport(url("/a.xml")));
  std::vector<EpgProgram> half;
  for (int i = 0; i < 5000; ++i) {
    EpgProgram p;
    p.channelId = QStringLiteral("a.il");
    p.start = QDateTime::currentDateTimeUtc().addSecs(i * 60);
    p.stop = p.start.addSecs(60);
    p.title = QStringLiteral("half");
    half.push_back(p);
  }
  test::await(db_->addEpgImportPrograms(generation, url("/a.xml"), half));

  // The killed refresh's folder: its lock names a process that has ended.
  QTemporaryDir killed(temp_.file(QStringLiteral("solvane-guide-XXXXXX")));
  // Left to removeLeftovers(), since removal by the object's destructor would come too late for
  // the check.
  killed.setAutoRemove(false);
  QFile partial(killed.filePath(QStringLiteral("epg_0.xml")));
  ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
  partial.write(QByteArray(256 * 1024, '<'));
  partial.close();
  const QString lockPath = killed.filePath(QLatin1String(EpgRepository::kWorkFolderLock));
  QByteArray lockText;
  {
    // A real lock is taken to get the text QLockFile writes on this machine. Leaving the block
    // releases it and removes the file, so the text is read while it is held.
    QLockFile mine(lockPath);
    ASSERT_TRUE(mine.tryLock(0));
    QFile f(lockPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    lockText = f.readAll();
  }
  // A process that has been started and waited for gives an id that belonged to a real process and
  // no longer runs.
  QProcess ended;
  ended.start(QStringLiteral("true"), {});
  ASSERT_TRUE(ended.waitForStarted());
  const qint64 endedPid = ended.processId();
  ASSERT_TRUE(ended.waitForFinished());
  QFile f(lockPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The process id is the first line of a lock file. Only that line is exchanged, so the lock
  // still names this machine and can be recognised as left by a dead process.
  f.write(QByteArray::number(endedPid) + lockText.mid(lockText.indexOf('\n')));
  f.close();
  // A refresh of another instance, still running.
  QTemporaryDir running(temp_.file(QStringLiteral("solvane-guide-XXXXXX")));
  // Held by the test process, which is alive, so the folder counts as in use. Neither folder has
  // been given an old time here: the lock alone tells them apart.
  QLockFile held(running.filePath(QLatin1String(EpgRepository::kWorkFolderLock)));
  ASSERT_TRUE(held.tryLock(0));

  test::await(repo_->removeLeftovers());
  EXPECT_FALSE(QFileInfo::exists(killed.path()));
  EXPECT_TRUE(QFileInfo::exists(running.path()));
  EXPECT_TRUE(test::await(db_->hiddenEpgGenerations()).isEmpty());
  // Counts what readers of the guide get: 5, not 5005. The comparison of stored() below covers the
  // numbered tables, hidden ones included.
  EXPECT_EQ(test::await(db_->runJob<std::int64_t>([](dbdetail::SqliteDb &db) {
              auto st = db.prepare("SELECT COUNT(*) FROM epg_programs");
              return st.step() ? st.int64(0) : -1;
            })),
            5);
  EXPECT_EQ(stored(), before);
}

// A guide that meets a full disk fails with that reason; the stored guide
// stays and nothing of the new one is left.
TEST_F(EpgRepositoryTest, AGuideThatFillsTheDiskFailsForThatAndTheStoredOneStays) {
  server_.route("/a.xml", test::Reply{.body = guide("a.il", "A")});
  announce({"/a.xml"});
  (void)test::await(repo_->refresh({}));
  const auto before = stored();
  ASSERT_EQ(before.at(url("/a.xml")), std::make_pair(1, 5));

  const QDateTime now = QDateTime::currentDateTimeUtc();
  QByteArray big = "<tv><channel id=\"a.il\"/>";
  // 1500 descriptions of 2000 characters are about 3 MB, three times the room the disk is given
  // below. The programmes start within the next 25 hours.
  for (int i = 0; i < 1500; ++i) {
    big += "<programme start=\"" + xmltvTime(now.addSecs(i * 60)) + "\" stop=\"" +
           xmltvTime(now.addSecs(i * 60 + 60)) + "\" channel=\"a.il\"><title>big</title><desc>" +
           QByteArray(2000, 'd') + "</desc></programme>";
  }
  server_.route("/a.xml", test::Reply{.body = big + "</tv>"});
  EpgRepositoryOptions options;
  // At 20 rows a chunk holds about 40 KB, so the disk fills after many chunks are already written
  // and there is a half-finished import to remove.
  options.store.chunkRows = 20;
  options.store.reserveBytes = 256 * 1024;
  options.store.minFreeBytes = 0;  // to the last byte
  // Free space is asked of the simulated disk, not of the real one. The function holds the
  // fixture's pointer, which outlives the local repository.
  options.store.freeBytes = [this] { return disk_.freeBytes(); };
  EpgRepository repo(db_, createHttpClient(), temp_.path(), options);
  disk_.countFiles(db_->filePath().toStdString() + "-guide-reserve-");
  // Set last, after the stored guide is in place, so the budget is exactly 1 MiB of room for the
  // import.
  disk_.setBudget(disk_.used() + 1024 * 1024);

  const EpgRefreshResult result = test::await(repo.refresh({}));
  EXPECT_EQ(result.failed, QStringList{url("/a.xml")});
  // Told apart from an ordinary failed address, which would leave the caller without the reason.
  EXPECT_TRUE(result.diskFull);
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(test::await(db_->hiddenEpgGenerations()).isEmpty());
}

// What an import killed on a full disk left (its rows and its reserve) is
// removed at the next start, with no byte free.
TEST_F(EpgRepositoryTest, AKilledImportIsRemovedAtTheNextStartOfAFullDisk) {
  server_.route("/a.xml", test::Reply{.body = guide("a.il", "A")});
  announce({"/a.xml"});
  (void)test::await(repo_->refresh({}));
  // Measured with one finished guide on the disk, as the mark that the space used has to return
  // to.
  const std::int64_t usedBefore = disk_.used();
  const std::int64_t generation = test::await(db_->beginEpgImport(url("/a.xml")));
  std::vector<EpgProgram> half;
  for (int i = 0; i < 2000; ++i) {
    EpgProgram p;
    p.channelId = QStringLiteral("a.il");
    p.start = QDateTime::currentDateTimeUtc().addSecs(i * 60);
    p.stop = p.start.addSecs(60);
    p.title = QStringLiteral("half");
    p.description = QString(500, u'd');
    half.push_back(p);
  }
  test::await(db_->addEpgImportPrograms(generation, url("/a.xml"), half));
  // The name joins the database path and the generation, which ties the reserve to the unfinished
  // import it belongs to.
  const QString reserve = db_->filePath() + QStringLiteral("-guide-reserve-%1").arg(generation);
  {
    QFile f(reserve);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(256 * 1024, '\0'));
  }
  disk_.countFiles(db_->filePath().toStdString() + "-guide-reserve-");
  // The budget equals what is in use, so the clean-up cannot write anything new before it has
  // given something back.
  disk_.setBudget(disk_.used());
  const std::int64_t full = disk_.used();
  // The descriptions alone are 2000 times 500 characters, about 1 MB, and the reserve adds 256
  // KiB. This makes sure there is enough to give back for the last check to mean something.
  ASSERT_GT(full, usedBefore + 1024 * 1024);

  // A second repository on the same database stands for the next start of the program.
  EpgRepository started(db_, createHttpClient(), temp_.path());
  test::await(started.removeLeftovers());
  EXPECT_TRUE(test::await(db_->hiddenEpgGenerations()).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(reserve));
  EXPECT_EQ(stored().at(url("/a.xml")), std::make_pair(1, 5));
  // Deleting the rows is not enough: the space has to be returned as well, to within 8 pages of
  // 4096 bytes, or 32 KiB, of the mark.
  EXPECT_LE(disk_.used(), usedBefore + 8 * 4096) << full;
}

}  // namespace
}  // namespace solvane

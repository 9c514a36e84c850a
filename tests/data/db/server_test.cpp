/*
 * Runs AppDatabase on real SQLite files in temporary folders and checks how openers of one path
 * come to share a connection and its thread. Work goes in as jobs whose results awaitBlocking
 * waits for, and the connection handle and thread that a job reports identify the server behind an
 * opener. Watches deliver to the test's own thread, so the tests use waitUntil or barrier before
 * they judge what arrived.
 */
#include "data/db/server.h"
#include "core/app_paths.h"
#include "data/db/app_database.h"
#include "db_test_util.h"
#include "support/temp_home.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace solvane {
namespace {

using test::awaitBlocking;

// The connection and thread that ran a job.
std::pair<sqlite3 *, QThread *> serverOf(AppDatabase &db) {
  // The handle is only compared, never used on the calling thread.
  return awaitBlocking(db.runJob<std::pair<sqlite3 *, QThread *>>(
      [](dbdetail::SqliteDb &s) { return std::make_pair(s.handle(), QThread::currentThread()); }));
}

TEST(ServerTest, OpenersOfOneFileShareOneServer) {
  test::TempDir dir;
  const QString file = dir.file(QStringLiteral("shared.sqlite"));
  // Openers created at the same time from several threads race for the name.
  std::vector<std::unique_ptr<AppDatabase>> dbs(6);
  std::vector<std::thread> threads;
  // The vector already has its six slots, so the references stay valid, and each thread writes
  // only its own slot.
  for (auto &slot : dbs) threads.emplace_back([&slot, &file] { slot = std::make_unique<AppDatabase>(file); });
  for (auto &t : threads) t.join();
  const auto first = serverOf(*dbs[0]);
  EXPECT_NE(first.second, QThread::currentThread());
  for (auto &db : dbs) EXPECT_EQ(serverOf(*db), first);
  EXPECT_EQ(dbs[3]->state(), ConnectionState::Connected);

  // A watch of one opener sees the writes of another.
  auto watch = dbs[1]->watchSources();
  awaitBlocking(dbs[2]->addSource(SourcesCompanion::insert(QStringLiteral("S"))));
  // The null check comes first because no result may have arrived yet; a first, empty result does
  // not end the wait either.
  ASSERT_TRUE(test::waitUntil([&] { return watch->latestResult() && watch->latestResult()->size() == 1; }));

  // Closing openers leaves the server to the others.
  dbs.erase(dbs.begin() + 2, dbs.end());
  // Openers 0 and 1 remain, and the watch belongs to opener 1. An unchanged pair means the server
  // kept running and was not restarted.
  EXPECT_EQ(serverOf(*dbs[0]), first);
  EXPECT_EQ(awaitBlocking(dbs[0]->allSources()).size(), 1u);

  // Another file gets a server of its own.
  AppDatabase other(dir.file(QStringLiteral("other.sqlite")));
  // The first server is still open here, so its handle address cannot have been reused by the new
  // connection.
  EXPECT_NE(serverOf(other).first, first.first);
}

TEST(ServerTest, TheLogIsCopiedBackIntoTheDatabaseFile) {
  test::TempDir dir;
  const QString file = dir.file(QStringLiteral("wal.sqlite"));
  {
    AppDatabase db(file);
    const std::int64_t id = awaitBlocking(db.addSource(SourcesCompanion::insert(QStringLiteral("S"))));
    // Several megabytes: more log than one copy is asked for at.
    std::vector<ChannelsCompanion> rows;
    // The padding alone comes to 20000 * 160 = 3.2 million characters.
    for (int i = 0; i < 20000; ++i) {
      rows.push_back(
          ChannelsCompanion::insert(id, i, QStringLiteral("Channel %1").arg(i),
                                    QStringLiteral("http://stream.example/%1/").arg(i) + QString(160, u'x')));
    }
    awaitBlocking(db.replaceChannels(id, std::move(rows)));
    // Must finish before the file is copied, since rows still only in the log would be missing
    // from the copy.
    awaitBlocking(db.copyLogBack());
    EXPECT_EQ(test::RawDb(file).one("PRAGMA journal_mode"), "wal");
    // The database file alone, without its log, holds every row.
    const QString copy = dir.file(QStringLiteral("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(file, copy));
    EXPECT_EQ(test::RawDb(copy).one("SELECT COUNT(*) FROM channels"), "20000");
  }
  EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));  // removed by the last connection
}

TEST(ServerTest, DefaultFileIsInTheApplicationSupportFolder) {
  test::TempDir dir;
  // Has to come before the default constructor, which takes its path from this folder.
  paths::overrideAppSupportDir(dir.file(QStringLiteral("support")));
  {
    AppDatabase db;
    EXPECT_EQ(db.filePath(), dir.file(QStringLiteral("support/tovin.sqlite")));
    EXPECT_TRUE(awaitBlocking(db.allSources()).empty());
    AppDatabase second(dir.file(QStringLiteral("support/tovin.sqlite")));
    EXPECT_EQ(serverOf(second), serverOf(db));
  }
  EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("support/tovin.sqlite"))));
  paths::overrideAppSupportDir(QString());
}

TEST(ServerTest, StaleRegistrationIsReplaced) {
  test::TempDir dir;
  const QString file = dir.file(QStringLiteral("stale.sqlite"));
  // A server that was registered and stopped answering (worker gone).
  auto dead = std::make_shared<dbdetail::Server>(QStringLiteral("tovin@") + file, file);
  const QString name = dbdetail::requestName(QStringLiteral("tovin@") + file);
  // The add must succeed, which shows that the name was free and that the opener below really
  // meets the dead entry.
  ASSERT_TRUE(dbdetail::Registry::instance().add(name, dead));
  ASSERT_TRUE(dbdetail::Registry::instance().add(dbdetail::controlName(QStringLiteral("tovin@") + file),
                                                 std::make_shared<dbdetail::Control>(dead)));
  AppDatabase db(file);
  EXPECT_TRUE(awaitBlocking(db.allSources()).empty());
  // The local pointer keeps the dead server alive, so a new one cannot sit at the same address and
  // pass for it.
  EXPECT_NE(dbdetail::Registry::instance().find(name), dead);
}

TEST(ServerTest, DestroyedWatchGetsNoMoreResults) {
  test::TempDir dir;
  AppDatabase db(dir.file(QStringLiteral("w.sqlite")));
  int calls = 0;
  {
    auto watch = db.watchSources();
    watch->onData([&](auto) { ++calls; });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    (void)db.addSource(SourcesCompanion::insert(QStringLiteral("S")));
    // Waits for the worker without handling events here, so a result of the write is still
    // undelivered when the watch is destroyed.
    awaitBlocking(db.runJob<int>([](dbdetail::SqliteDb &) { return 0; }));
  }
  // Gives a late result its chance to arrive before the count is checked.
  test::barrier(db);
  EXPECT_EQ(calls, 1);
}

TEST(ServerTest, AWatchWhoseThreadIsBusyGetsOnlyTheNewestResult) {
  test::TempDir dir;
  AppDatabase db(dir.file(QStringLiteral("w.sqlite")));
  std::vector<std::size_t> seen;
  auto watch = db.watchSources();
  watch->onData([&](const auto &rows) { seen.push_back(rows->size()); });
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }));
  // Three writes, each re-running the watch, while this thread handles no event.
  for (int i = 0; i < 3; ++i) {
    awaitBlocking(db.addSource(SourcesCompanion::insert(QStringLiteral("S%1").arg(i))));
    awaitBlocking(db.runJob<int>([](dbdetail::SqliteDb &) { return 0; }));
  }
  test::barrier(db);
  // 0 is the result before the writes and 3 the one after the last; the results with 1 and 2 rows
  // were replaced before this thread could take them.
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 3}));
}

}  // namespace
}  // namespace solvane

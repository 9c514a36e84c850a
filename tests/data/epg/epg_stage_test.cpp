#include "data/epg/epg_stage.h"

#include "data/db/app_database.h"
#include "data/db/database_exception.h"
#include "data/db/sqlite_db.h"
#include "support/full_disk_vfs.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace solvane {
namespace {

const QString kUrl = QStringLiteral("http://guides.example/g.xml");

QByteArray xmltvTime(const QDateTime &t) {
  return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000";
}

// A guide of `channels` channels with `perChannel` hour-long programmes
// from now, titled `title`, each described by `descBytes` bytes; `tail`
// goes before the closing tag.
QByteArray guide(const QByteArray &title, int channels, int perChannel, const QByteArray &tail = {},
                 int descBytes = 0) {
  const QByteArray desc = descBytes > 0 ? "<desc>" + QByteArray(descBytes, 'd') + "</desc>" : QByteArray();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QByteArray xml = "<?xml version=\"1.0\"?><tv>";
  for (int c = 0; c < channels; ++c)
    xml += "<channel id=\"" + title + QByteArray::number(c) + "\"><display-name>" + title +
           "</display-name></channel>";
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < perChannel; ++i) {
      xml += "<programme start=\"" + xmltvTime(now.addSecs(i * 3600)) + "\" stop=\"" +
             xmltvTime(now.addSecs((i + 1) * 3600)) + "\" channel=\"" + title + QByteArray::number(c) +
             "\"><title>" + title + "</title>" + desc + "</programme>";
    }
  }
  return xml + tail + "</tv>";
}

class EpgStageTest : public ::testing::Test {
 protected:
  QString write(const QByteArray &xml) {
    const QString path = dir_.file(QStringLiteral("g%1.xml").arg(files_++));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
    return path;
  }
  StoredGuide store(const QByteArray &xml, const GuideStoreOptions &options = {}) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return storeXmltvFile(db_, kUrl, write(xml), now.addDays(-1), now.addDays(3), options);
  }

  // What a reader sees: programme titles with counts, and channel ids.
  std::pair<std::map<QString, int>, QStringList> seen() {
    std::map<QString, int> titles;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const EpgProgram &p : test::awaitBlocking(db_.programsBetween(now.addDays(-1), now.addDays(3))))
      ++titles[p.title];
    QStringList channels = test::awaitBlocking(db_.runJob<QStringList>([](dbdetail::SqliteDb &db) {
      QStringList ids;
      auto st = db.prepare("SELECT id FROM epg_channels ORDER BY rowid");
      while (st.step()) ids << st.text(0);
      return ids;
    }));
    return {titles, channels};
  }
  // The programme tables in the file, hidden ones included.
  QStringList guideTables() {
    return test::awaitBlocking(db_.runJob<QStringList>([](dbdetail::SqliteDb &db) {
      QStringList names;
      auto st = db.prepare(
          "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'epg_programs_[0-9]*' ORDER BY "
          "1");
      while (st.step()) names << st.text(0);
      return names;
    }));
  }
  // Programmes in every programme table.
  std::int64_t rowsInFile() {
    std::int64_t rows = 0;
    for (const QString &t : guideTables()) {
      rows += test::awaitBlocking(db_.runJob<std::int64_t>([t](dbdetail::SqliteDb &db) {
        auto st = db.prepare("SELECT COUNT(*) FROM \"" + t.toStdString() + "\"");
        return st.step() ? st.int64(0) : -1;
      }));
    }
    return rows;
  }

  struct Space {
    std::int64_t pages = 0;
    std::int64_t freePages = 0;
    std::int64_t autoVacuum = 0;
    qint64 fileBytes = 0;
    qint64 logBytes = 0;
  };
  Space space() {
    Space s = test::awaitBlocking(db_.runJob<Space>([](dbdetail::SqliteDb &db) {
      const auto pragma = [&](const char *sql) {
        auto st = db.prepare(sql);
        return st.step() ? st.int64(0) : -1;
      };
      return Space{pragma("PRAGMA page_count"), pragma("PRAGMA freelist_count"),
                   pragma("PRAGMA auto_vacuum")};
    }));
    s.fileBytes = QFileInfo(db_.filePath()).size();
    s.logBytes = QFileInfo(db_.filePath() + QStringLiteral("-wal")).size();
    return s;
  }
  void giveSpaceBack() { solvane::giveSpaceBack(db_); }

  // Opened through it, so every write of the database counts against its budget.
  test::FullDiskVfs disk_;
  test::TempDir dir_;
  AppDatabase db_{dir_.file(QStringLiteral("tovin.sqlite"))};
  int files_ = 0;
};

TEST_F(EpgStageTest, ReadersSeeTheOldGuideUntilTheSwapThenTheNewOne) {
  EXPECT_EQ(store(guide("old", 2, 3)).programmes, 6);
  const auto old = seen();
  ASSERT_EQ(old.first, (std::map<QString, int>{{"old", 6}}));

  GuideStoreOptions options;
  options.chunkRows = 2;
  std::vector<std::pair<std::map<QString, int>, QStringList>> during;
  options.afterChunk = [&] { during.push_back(seen()); };
  const StoredGuide stored = store(guide("new", 3, 4), options);
  EXPECT_EQ(stored.channels, 3);
  EXPECT_EQ(stored.programmes, 12);
  ASSERT_EQ(during.size(), 6u);
  for (const auto &s : during) EXPECT_EQ(s, old);

  EXPECT_EQ(seen(),
            (std::pair<std::map<QString, int>, QStringList>{{{"new", 12}}, {"new0", "new1", "new2"}}));
  // The replaced table is gone too, and nothing is left hidden.
  EXPECT_EQ(guideTables().size(), 1);
  EXPECT_EQ(rowsInFile(), 12);
  EXPECT_TRUE(test::awaitBlocking(db_.hiddenEpgGenerations()).isEmpty());
}

TEST_F(EpgStageTest, AGuideThatFailsPartWayLeavesTheOldOne) {
  store(guide("old", 2, 3));
  const auto old = seen();
  GuideStoreOptions options;
  options.chunkRows = 2;
  int chunks = 0;
  options.afterChunk = [&] { ++chunks; };
  // Twelve programmes are read and written before the syntax error.
  EXPECT_THROW(store(guide("new", 3, 4, "<programme start=\"x\"><title>broken</programme>"), options),
               XmltvError);
  EXPECT_GE(chunks, 4);
  EXPECT_EQ(seen(), old);
  EXPECT_EQ(guideTables().size(), 1);
  EXPECT_EQ(rowsInFile(), 6);
  EXPECT_TRUE(test::awaitBlocking(db_.hiddenEpgGenerations()).isEmpty());
}

// A write that fails part-way (here the import's generation is taken away
// by a guide stored from memory) ends the import after the read; what that
// guide stored stays.
TEST_F(EpgStageTest, AWriteThatFailsEndsTheImportAndLeavesNothingHidden) {
  GuideStoreOptions options;
  options.chunkRows = 2;
  bool replaced = false;
  options.afterChunk = [&] {
    if (std::exchange(replaced, true)) return;
    test::awaitBlocking(db_.replaceEpgSource(
        kUrl, {EpgChannelsCompanion::insert(QStringLiteral("mem"), QStringLiteral("Mem"), kUrl)}, {}));
  };
  EXPECT_THROW(store(guide("new", 3, 4), options), DatabaseException);
  EXPECT_EQ(seen(), (std::pair<std::map<QString, int>, QStringList>{{}, {"mem"}}));
  EXPECT_EQ(guideTables().size(), 1);  // the stored guide's, empty
  EXPECT_EQ(rowsInFile(), 0);
  EXPECT_TRUE(test::awaitBlocking(db_.hiddenEpgGenerations()).isEmpty());
}

// A programme repeated in the file, in the same chunk or a later one, is
// stored once, as it first came; the same start on another channel is kept.
TEST_F(EpgStageTest, StoresOneProgrammePerChannelAndStart) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto programme = [&](const char *channel, int hour, const char *title) {
    return "<programme start=\"" + xmltvTime(now.addSecs(hour * 3600)) + "\" stop=\"" +
           xmltvTime(now.addSecs(hour * 3600 + 1800)) + "\" channel=\"" + channel + "\"><title>" + title +
           "</title></programme>";
  };
  QByteArray xml = "<tv>" + programme("a", 0, "first") + programme("a", 0, "same chunk") +
                   programme("a", 1, "second") + programme("b", 0, "other channel");
  for (int i = 0; i < 50; ++i) xml += programme("a", i % 2, "again");
  xml += programme("a", -1, "earlier, later in the file") + programme("a", -1, "repeat of it") + "</tv>";
  GuideStoreOptions options;
  options.chunkRows = 3;
  store(xml, options);

  QStringList rows;
  for (const EpgProgram &p : test::awaitBlocking(db_.programsBetween(now.addDays(-1), now.addDays(1))))
    rows << p.channelId + QStringLiteral(": ") + p.title;
  EXPECT_EQ(rows, (QStringList{"a: earlier, later in the file", "a: first", "a: second", "b: other channel"}))
      << rows.join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(rowsInFile(), 4);
}

// Past a limit the import fails like any unreadable guide: the old one stays
// and nothing of the new one is left.
TEST_F(EpgStageTest, AGuidePastItsLimitsLeavesTheOldOne) {
  store(guide("old", 2, 3));
  const auto old = seen();
  GuideStoreOptions options;
  options.chunkRows = 2;
  options.limits.maxProgrammes = 5;
  try {
    store(guide("new", 2, 3), options);
    ADD_FAILURE() << "six programmes were stored";
  } catch (const XmltvError &e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("more than 5 programmes"))) << e.message().toStdString();
  }
  EXPECT_EQ(seen(), old);
  EXPECT_EQ(guideTables().size(), 1);
  EXPECT_EQ(rowsInFile(), 6);
  EXPECT_TRUE(test::awaitBlocking(db_.hiddenEpgGenerations()).isEmpty());
}

// The cap counts what is stored: copies of one programme are one.
TEST_F(EpgStageTest, CopiesOfOneProgrammeCountOnceTowardsTheCap) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QByteArray copy = "<programme start=\"" + xmltvTime(now) + "\" stop=\"" +
                          xmltvTime(now.addSecs(3600)) + "\" channel=\"a\"><title>copy</title></programme>";
  QByteArray xml = "<tv>";
  for (int i = 0; i < 5000; ++i) xml += copy;
  xml += "<programme start=\"" + xmltvTime(now.addSecs(3600)) +
         "\" channel=\"a\"><title>next</title></programme>";
  xml += "</tv>";
  GuideStoreOptions options;
  options.chunkRows = 64;
  options.limits.maxProgrammes = 2;
  EXPECT_EQ(store(xml, options).programmes, 2);
  EXPECT_EQ(seen().first, (std::map<QString, int>{{"copy", 1}, {"next", 1}}));
  EXPECT_EQ(rowsInFile(), 2);
}

// A replaced guide's pages go back to the disk, and the log is emptied.
TEST_F(EpgStageTest, AReplacedGuideGivesItsSpaceBack) {
  store(guide("first", 10, 60, {}, 1000));
  giveSpaceBack();
  const Space one = space();
  store(guide("second", 10, 60, {}, 1000));
  giveSpaceBack();
  const Space after = space();
  EXPECT_EQ(after.freePages, 0);
  EXPECT_EQ(after.logBytes, 0);
  // About one guide's pages: the replaced one's went.
  EXPECT_LT(after.pages, one.pages * 11 / 10) << one.pages;
  EXPECT_EQ(after.fileBytes, after.pages * 4096);
  EXPECT_EQ(seen().first, (std::map<QString, int>{{"second", 600}}));
}

// A file made before incremental vacuum is rebuilt once its free pages pass
// the threshold, and gives pages back in steps from then on.
TEST_F(EpgStageTest, AFileWithoutIncrementalVacuumIsRebuilt) {
  store(guide("first", 10, 60, {}, 1000));
  test::awaitBlocking(db_.runJob<void>(
      [](dbdetail::SqliteDb &db) { db.execScript(QStringLiteral("PRAGMA auto_vacuum = NONE; VACUUM;")); }));
  ASSERT_EQ(space().autoVacuum, 0);
  const Space one = space();
  store(guide("second", 10, 60, {}, 1000));
  giveSpaceBack();
  const Space after = space();
  EXPECT_EQ(after.autoVacuum, 2);
  EXPECT_EQ(after.freePages, 0);
  EXPECT_EQ(after.logBytes, 0);
  EXPECT_LT(after.pages, one.pages * 11 / 10) << one.pages;
}

// A guide that meets a full disk, at the import's free-space floor or at
// the disk's last byte, is removed and its space given back; the stored
// guide stays.
TEST_F(EpgStageTest, AGuideThatFillsTheDiskIsRemovedAndItsSpaceGivenBack) {
  struct Case {
    const char *what;
    std::int64_t room;   // for a part of the new guide
    std::int64_t floor;  // well above what the log's copy adds between two checks
  };
  const Case cases[] = {{"floor", 3 << 20, 5 << 19}, {"last byte", 1 << 20, 0}};
  disk_.countFiles(db_.filePath().toStdString() + "-guide-reserve-");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    disk_.setBudget(std::numeric_limits<std::int64_t>::max());
    store(guide("old", 2, 3));
    giveSpaceBack();
    const auto old = seen();
    const Space before = space();
    const std::int64_t used = disk_.used();
    const int refused = disk_.refusedWrites();
    disk_.setBudget(used + c.room);
    GuideStoreOptions options;
    options.chunkRows = 20;
    options.reserveBytes = 256 * 1024;
    options.minFreeBytes = c.floor;
    options.freeBytes = [this] { return disk_.freeBytes(); };
    try {
      store(guide("new", 10, 60, {}, 4000), options);
      ADD_FAILURE() << "stored on a full disk";
    } catch (const DatabaseException &e) {
      EXPECT_TRUE(e.diskFull()) << e.message().toStdString();
    }
    EXPECT_EQ(disk_.refusedWrites() > refused, c.floor == 0);
    EXPECT_EQ(seen(), old);
    EXPECT_EQ(guideTables().size(), 1);
    EXPECT_TRUE(test::awaitBlocking(db_.hiddenEpgGenerations()).isEmpty());
    const Space after = space();
    EXPECT_EQ(after.freePages, 0);
    EXPECT_EQ(after.logBytes, 0);
    EXPECT_LE(after.pages, before.pages + 2);
    EXPECT_LE(disk_.used(), used + 8 * 4096);
  }
}

}  // namespace
}  // namespace solvane

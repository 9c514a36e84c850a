/*
 * Checks that a database file of each schema version, a new one, or one that cannot serve opens
 * the way the program needs. Frozen SQL builds old files through RawDb, AppDatabase then opens and
 * upgrades them, and RawDb reads the result back for comparison with a new file or with the frozen
 * statements. AppDatabase objects mostly live in inner blocks, so that the file is closed before
 * its bytes, version or schema are looked at. Further tests cover refusal, an upgrade that fails
 * part-way, duplicate rows, damaged or read-only files, and how values are stored.
 */
#include "data/db/schema.h"
#include "data/db/app_database.h"
#include "data/db/channel_columns.h"
#include "db_test_util.h"
#include "support/file_access.h"
#include "support/temp_home.h"

#include <sys/stat.h>

#include <QFile>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::awaitBlocking;
using test::RawDb;

// The schema of each version as that version of the program made it, frozen
// here: version 1's tables, then each later version's statements. A new
// version is frozen here once a later one follows it.
constexpr int kLastFrozenVersion = 11;
// With 11 frozen this compiles while schema::kVersion is 12 at most; moving to 13 stops the build
// until version 12's statements are added here.
static_assert(kLastFrozenVersion >= schema::kVersion - 1, "every earlier version has its frozen schema");

// The wording matters beyond its meaning: SQLite keeps the column text as written, and
// statementsOf compares it. Editing a frozen string makes the step tests compare with a schema
// that no old file has.
const char *kSourcesV1 =
    "CREATE TABLE IF NOT EXISTS \"sources\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"name\" TEXT NOT NULL, \"url\" TEXT NULL, \"local_path\" TEXT NULL, \"enabled\" INTEGER NOT "
    "NULL DEFAULT 1 CHECK (\"enabled\" IN (0, 1)), \"refresh_hours\" INTEGER NOT NULL DEFAULT 24, "
    "\"last_refreshed\" INTEGER NULL, \"channel_count\" INTEGER NOT NULL DEFAULT 0, \"epg_urls\" "
    "TEXT NULL, \"last_error\" TEXT NULL, \"created_at\" INTEGER NOT NULL DEFAULT "
    "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)));";
// The cascade takes a source's channels away with it, but only on a connection that has foreign
// keys switched on. The index belongs to version 1 as well, so it is made together with the table.
const char *kChannelsV1 =
    "CREATE TABLE IF NOT EXISTS \"channels\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"source_id\" INTEGER NOT NULL REFERENCES sources (id) ON DELETE CASCADE, \"position\" "
    "INTEGER NOT NULL, \"name\" TEXT NOT NULL, \"url\" TEXT NOT NULL, \"tvg_id\" TEXT NULL, "
    "\"tvg_name\" TEXT NULL, \"logo\" TEXT NULL, \"group_title\" TEXT NULL, \"language\" TEXT "
    "NULL, \"country\" TEXT NULL, \"user_agent\" TEXT NULL, \"referrer\" TEXT NULL);"
    "CREATE INDEX channels_source ON channels (source_id);";
// An added column goes to the end of the table, and rows already there read NULL, which is why an
// upgraded source has no catalogue id.
const char *kV2 = "ALTER TABLE \"sources\" ADD COLUMN \"catalog_id\" TEXT NULL;";
const char *kV3 =
    "CREATE TABLE IF NOT EXISTS \"stream_health\" (\"url\" TEXT NOT NULL, \"status\" TEXT NOT "
    "NULL, \"previous_status\" TEXT NULL, \"response_ms\" INTEGER NULL, \"width\" INTEGER NULL, "
    "\"height\" INTEGER NULL, \"bandwidth\" INTEGER NULL, \"checked_at\" INTEGER NOT NULL, "
    "\"fail_count\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"url\"));";
// In this version each programme row names its guide address itself, and there is one table for
// all guides. The index epg_programs_stop made at the end is the one that
// UpgradeCutShortKeepsTheOldVersionAndRecoversLater blocks.
const char *kV4 =
    "CREATE TABLE IF NOT EXISTS \"epg_channels\" (\"id\" TEXT NOT NULL, \"names\" TEXT NOT NULL, "
    "\"icon\" TEXT NULL, \"source_url\" TEXT NOT NULL, PRIMARY KEY (\"id\"));"
    "CREATE TABLE IF NOT EXISTS \"epg_programs\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
    "AUTOINCREMENT, \"channel_id\" TEXT NOT NULL, \"start\" INTEGER NOT NULL, \"stop\" INTEGER NOT "
    "NULL, \"title\" TEXT NOT NULL, \"sub_title\" TEXT NULL, \"description\" TEXT NULL, "
    "\"category\" TEXT NULL, \"source_url\" TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS \"epg_matches\" (\"channel_key\" TEXT NOT NULL, "
    "\"epg_channel_id\" TEXT NOT NULL, PRIMARY KEY (\"channel_key\"));"
    "CREATE TABLE IF NOT EXISTS \"reminders\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"channel_key\" TEXT NOT NULL, \"channel_name\" TEXT NOT NULL, \"epg_channel_id\" TEXT NOT "
    "NULL, \"title\" TEXT NOT NULL, \"start\" INTEGER NOT NULL);"
    "CREATE INDEX epg_programs_channel_start ON epg_programs (channel_id, start);"
    "CREATE INDEX epg_programs_stop ON epg_programs (stop);";
const char *kV5 =
    "CREATE TABLE IF NOT EXISTS \"favorites\" (\"channel_key\" TEXT NOT NULL, \"name\" TEXT NOT "
    "NULL, \"position\" INTEGER NOT NULL, \"added_at\" INTEGER NOT NULL DEFAULT "
    "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), PRIMARY KEY (\"channel_key\"));"
    "CREATE TABLE IF NOT EXISTS \"watch_history\" (\"channel_key\" TEXT NOT NULL, \"name\" TEXT "
    "NOT NULL, \"last_watched\" INTEGER NOT NULL, \"total_seconds\" INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (\"channel_key\"));";
// All three columns allow NULL and have no default, so channels stored earlier read as having no
// catch-up data.
const char *kV6 =
    "ALTER TABLE \"channels\" ADD COLUMN \"catchup_type\" TEXT NULL;"
    "ALTER TABLE \"channels\" ADD COLUMN \"catchup_days\" INTEGER NULL;"
    "ALTER TABLE \"channels\" ADD COLUMN \"catchup_source\" TEXT NULL;";
// Programme rows already stored get generation 0 through the default, which matches no import:
// AUTOINCREMENT hands out epg_imports generations from 1.
const char *kV7 =
    "ALTER TABLE \"epg_programs\" ADD COLUMN \"generation\" INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE IF NOT EXISTS \"epg_imports\" (\"generation\" INTEGER NOT NULL PRIMARY KEY "
    "AUTOINCREMENT, \"source_url\" TEXT NOT NULL, \"current\" INTEGER NOT NULL DEFAULT 0 CHECK "
    "(\"current\" IN (0, 1)));"
    "CREATE INDEX epg_programs_generation ON epg_programs (generation);";
// One index that starts with the generation takes the place of the three single-purpose ones.
const char *kV8 =
    "DROP INDEX epg_programs_channel_start; DROP INDEX epg_programs_stop; DROP INDEX epg_programs_generation;"
    "CREATE INDEX epg_programs_generation_channel_start ON epg_programs (generation, channel_id, start);";
const char *kV9 =
    "CREATE TABLE IF NOT EXISTS \"pending_settings\" (\"file\" TEXT NOT NULL, PRIMARY KEY (\"file\"));";

// Version 10 moved each current guide's programmes into a table of its own;
// as the fixture below stores them (generations 1 and 2).
const char *kV10Table =
    "CREATE TABLE IF NOT EXISTS \"epg_programs_%1\" (\"id\" INTEGER PRIMARY KEY, \"channel\" INTEGER NOT "
    "NULL, \"start\" INTEGER NOT NULL, \"stop\" INTEGER NOT NULL, \"title\" TEXT NOT NULL, \"sub_title\" "
    "TEXT NULL, \"description\" TEXT NULL, \"category\" TEXT NULL);"
    "INSERT INTO \"epg_programs_%1\" SELECT p.\"id\", k.\"id\", p.\"start\", p.\"stop\", p.\"title\", "
    "p.\"sub_title\", p.\"description\", p.\"category\" FROM \"epg_programs\" AS p JOIN "
    "\"epg_channel_ids\" AS k ON k.\"channel_id\" = p.\"channel_id\" WHERE p.\"generation\" = %1 ORDER BY "
    "p.\"id\";"
    "CREATE INDEX IF NOT EXISTS \"epg_programs_%1_channel_start\" ON \"epg_programs_%1\" (\"channel\", "
    "\"start\");";
// One guide's part of the view. It gives back the column names and order of the former
// epg_programs table, turning the numeric channel into its text id and looking the address up in
// epg_imports, so queries on the old name still read the same columns.
const char *kV10ViewArm =
    "SELECT p.\"id\" AS \"id\", k.\"channel_id\" AS \"channel_id\", p.\"start\" AS \"start\", "
    "p.\"stop\" AS \"stop\", p.\"title\" AS \"title\", p.\"sub_title\" AS \"sub_title\", "
    "p.\"description\" AS \"description\", p.\"category\" AS \"category\", (SELECT \"source_url\" FROM "
    "\"epg_imports\" WHERE \"generation\" = %1) AS \"source_url\", %1 AS \"generation\" FROM "
    "\"epg_programs_%1\" AS p JOIN \"epg_channel_ids\" AS k ON k.\"id\" = p.\"channel\"";

// Moves the fixture's programmes from the single table into one table per generation, then puts a
// view in its place. The channel ids must come first, because each table's INSERT joins on them,
// and the old table must stay until both copies are made.
void upgradeTo10(RawDb &raw) {
  // channel_id is UNIQUE, so OR IGNORE drops repeats: the rows c1, c1, c2 leave c1 with id 1 and
  // c2 with id 2.
  raw.exec(
      "CREATE TABLE IF NOT EXISTS \"epg_channel_ids\" (\"id\" INTEGER NOT NULL PRIMARY KEY, \"channel_id\" "
      "TEXT NOT NULL UNIQUE);"
      "INSERT OR IGNORE INTO \"epg_channel_ids\" (\"channel_id\") SELECT \"channel_id\" FROM "
      "\"epg_programs\" WHERE \"generation\" IN (1, 2) ORDER BY \"id\";");
  QStringList arms;
  for (int g : {1, 2}) {
    // arg replaces every %1 in the text at once, so the table, its index and the generation filter
    // all get the same number.
    raw.exec(QString::fromLatin1(kV10Table).arg(g).toStdString());
    arms << QString::fromLatin1(kV10ViewArm).arg(g);
  }
  // Tables and views share one set of names in SQLite, so the old table has to go before a view
  // called epg_programs can be made. Its index goes with it.
  raw.exec("DELETE FROM \"epg_imports\" WHERE \"current\" = 0; DROP TABLE \"epg_programs\";");
  raw.exec(
      ("CREATE VIEW \"epg_programs\" AS " + arms.join(QStringLiteral(" UNION ALL ")) + ";").toStdString());
}

// The index is partial: sources without a catalogue id and any number of 'user-adult' rows stay
// allowed, while another id may appear once.
const char *kV11 =
    "CREATE UNIQUE INDEX sources_catalog_id ON sources (catalog_id) WHERE catalog_id IS NOT NULL AND "
    "catalog_id <> 'user-adult';";

// Builds a file of `version` with one source, one channel and, where the
// tables exist, one health row, one favourite and programmes of two guides.
void buildOldFile(const QString &path, int version) {
  // Without this, a version past the last frozen one would get the newest frozen tables under a
  // higher number, and a test would pass or fail on a file no program made.
  if (version > kLastFrozenVersion)
    throw std::logic_error("no frozen schema of version " + std::to_string(version));
  RawDb raw(path);
  raw.exec(kSourcesV1);
  raw.exec(kChannelsV1);
  // The steps add up: a file of version 6 runs every block from 1 to 6 in order, since a later
  // ALTER or DROP needs what an earlier one made.
  if (version >= 2) raw.exec(kV2);
  if (version >= 3) raw.exec(kV3);
  if (version >= 4) raw.exec(kV4);
  if (version >= 5) raw.exec(kV5);
  if (version >= 6) raw.exec(kV6);
  if (version >= 7) raw.exec(kV7);
  if (version >= 8) raw.exec(kV8);
  if (version >= 9) raw.exec(kV9);
  // The rows go in once version 9's tables stand but before version 10's change, which has to find
  // programmes in the old table in order to move them.
  raw.exec("INSERT INTO sources (name, url) VALUES ('Old', 'http://a/x.m3u');");
  raw.exec("INSERT INTO channels (source_id, position, name, url) VALUES (1, 0, 'One', 'http://s/1');");
  if (version >= 3)
    raw.exec("INSERT INTO stream_health (url, status, checked_at) VALUES ('http://s/1', 'ok', 100);");
  if (version >= 5) raw.exec("INSERT INTO favorites (channel_key, name, position) VALUES ('k', 'One', 0);");
  // Two programmes of one guide and one of another, so that a later step which mixes up the guides
  // shows.
  if (version >= 4) {
    raw.exec(
        "INSERT INTO epg_programs (channel_id, start, stop, title, source_url) VALUES "
        "('c1', 100, 200, 'A1', 'http://g/a'), ('c1', 200, 300, 'A2', 'http://g/a'), "
        "('c2', 100, 200, 'B1', 'http://g/b');");
  }
  // The two imports get generations 1 and 2 in the order inserted, and the UPDATE copies them to
  // the programmes by address: A1 and A2 get 1, B1 gets 2. upgradeTo10 counts on exactly these
  // numbers.
  if (version >= 7) {
    raw.exec(
        "INSERT INTO epg_imports (source_url, current) VALUES ('http://g/a', 1), ('http://g/b', 1);"
        "UPDATE epg_programs SET generation = (SELECT i.generation FROM epg_imports i WHERE i.source_url = "
        "epg_programs.source_url);");
  }
  if (version >= 10) upgradeTo10(raw);
  if (version >= 11) raw.exec(kV11);
  // RawDb sets no version by itself, so it is written here, last. AppDatabase reads this number to
  // decide which steps to run.
  raw.exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

// The fixed schema: tables with their columns and indexes with their
// columns, without the programme tables of stored guides.
std::vector<std::string> schemaOf(const QString &path) {
  RawDb raw(path);
  std::vector<std::string> out;
  // The GLOB leaves out tables such as epg_programs_1, whose number depends on the imports made,
  // but keeps a plain epg_programs table. Views are not listed, as only type 'table' is asked for.
  for (const std::string &t :
       raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                "AND name NOT GLOB 'epg_programs_[0-9]*' ORDER BY name")) {
    out.push_back("table " + t);
    // Each row of table_info starts with the column's position, so a column in another place
    // counts as a difference, as do its type, NOT NULL, default and key.
    for (const std::string &c : raw.rows("PRAGMA table_info(\"" + t + "\")")) out.push_back("  " + c);
  }
  // Indexes that SQLite makes for UNIQUE and PRIMARY KEY are skipped, as they follow from the
  // table itself.
  for (const std::string &i :
       raw.rows("SELECT name || '|' || tbl_name FROM sqlite_master WHERE type = 'index' AND name "
                "NOT LIKE 'sqlite_autoindex%' AND tbl_name NOT GLOB 'epg_programs_[0-9]*' ORDER BY name")) {
    out.push_back("index " + i);
    const std::string name = i.substr(0, i.find('|'));
    for (const std::string &c : raw.rows("PRAGMA index_info(\"" + name + "\")")) out.push_back("  " + c);
  }
  return out;
}

// Every statement the file's schema holds, as SQLite keeps it.
std::vector<std::string> statementsOf(const QString &path) {
  // Automatic indexes have no sql text and are left out. What remains is compared letter by
  // letter, so even spacing within a column list counts.
  return RawDb(path).rows(
      "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type, name");
}

// The upgrade's view of a file opened plainly.
class RawMigration final : public schema::Migration {
 public:
  // Only a reference is kept, so the RawDb must outlive this object.
  explicit RawMigration(RawDb &raw) : raw_(raw) {}
  // Asks for type 'table' only, so from version 10 on the epg_programs view does not count as a
  // table, and a step can tell a moved guide from an old one.
  bool hasTable(const char *table) override {
    return !raw_.rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '" + std::string(table) +
                      "'")
                .empty();
  }
  bool hasColumn(const char *table, const char *column) override {
    return !raw_.rows("SELECT 1 FROM pragma_table_info('" + std::string(table) + "') WHERE name = '" +
                      column + "'")
                .empty();
  }
  void exec(const QString &sql) override { raw_.exec(sql.toStdString()); }
  // Expects a query of one integer column. A NULL arrives as the text "NULL", on which std::stoll
  // throws.
  std::vector<std::int64_t> integers(const QString &sql) override {
    std::vector<std::int64_t> out;
    for (const std::string &r : raw_.rows(sql.toStdString())) out.push_back(std::stoll(r));
    return out;
  }

 private:
  RawDb &raw_;
};

// Opens the file afresh for each call, so it sees what was committed. SQLite keeps the version as
// a signed 32-bit number, which fits an int, negative ones included.
int userVersion(const QString &path) { return std::stoi(RawDb(path).one("PRAGMA user_version;")); }

// GoogleTest makes a new fixture per test, so each test has a folder of its own and the same file
// name can serve in several.
class SchemaTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  QString path(const char *name) const { return dir_.file(QString::fromLatin1(name)); }
};

TEST_F(SchemaTest, NewFileGetsTheWholeSchema) {
  {
    AppDatabase db(path("new.sqlite"));
    // The file is opened by the time a query has been answered, which is why the state is looked
    // at after it.
    EXPECT_TRUE(awaitBlocking(db.allSources()).empty());
    EXPECT_EQ(db.state(), ConnectionState::Connected);
  }
  EXPECT_EQ(userVersion(path("new.sqlite")), schema::kVersion);
  RawDb raw(path("new.sqlite"));
  // Ordered by rowid, the names come in the order they were created: tables first, then the two
  // indexes, then the view over the guides. Moving a statement in the schema changes this list.
  EXPECT_EQ(
      raw.rows("SELECT name FROM sqlite_master WHERE type IN ('table', 'index', 'view') AND name NOT "
               "LIKE 'sqlite_%' ORDER BY rowid"),
      (std::vector<std::string>{"favorites", "watch_history", "sources", "channels", "stream_health",
                                "epg_channels", "epg_matches", "reminders", "epg_imports", "pending_settings",
                                "epg_channel_ids", "channels_source", "sources_catalog_id", "epg_programs"}));
  // Version 1's eleven columns and the catalog_id of version 2.
  EXPECT_EQ(raw.rows("PRAGMA table_info(sources)").size(), 12u);
  EXPECT_EQ(raw.rows("PRAGMA table_info(channels)").size(), std::size_t(channelcolumns::kCount));
  // The file's channel columns are the rows' columns, in order.
  std::vector<std::string> columns;
  for (const channelcolumns::Column &c : channelcolumns::kColumns) columns.emplace_back(c.name);
  EXPECT_EQ(raw.rows("SELECT name FROM pragma_table_info('channels') ORDER BY cid"), columns);
}

TEST_F(SchemaTest, EveryEarlierVersionUpgradesToTheSameSchemaKeepingRows) {
  {
    AppDatabase fresh(path("fresh.sqlite"));
    awaitBlocking(fresh.allSources());
  }
  const std::vector<std::string> expected = schemaOf(path("fresh.sqlite"));
  // Stops one short of the current version, since a current file has nothing to upgrade.
  for (int version = 1; version < schema::kVersion; ++version) {
    SCOPED_TRACE(version);
    const QString file = path(("v" + std::to_string(version) + ".sqlite").c_str());
    buildOldFile(file, version);
    {
      AppDatabase db(file);
      const auto sources = awaitBlocking(db.allSources());
      ASSERT_EQ(sources.size(), 1u);
      EXPECT_EQ(sources[0].name, QStringLiteral("Old"));
      EXPECT_FALSE(sources[0].catalogId.has_value());
      const auto channels = awaitBlocking(db.allChannels());
      ASSERT_EQ(channels.size(), 1u);
      EXPECT_EQ(channels[0].url().toString(), QStringLiteral("http://s/1"));
      EXPECT_FALSE(channels[0].catchupType.has_value());
      EXPECT_FALSE(channels[0].catchupDays.has_value());
      // The health table came with version 3; older files must gain it empty.
      EXPECT_EQ(awaitBlocking(db.healthByUrl()).size(), version >= 3 ? 1u : 0u);
      // Stored programmes stay visible as they were, each guide address its
      // own generation.
      QStringList stored;
      // The window from 0 to 1000 seconds takes in every programme of the fixture, which run from
      // 100 to 300.
      for (const EpgProgram &p : awaitBlocking(
               db.programsBetween(QDateTime::fromSecsSinceEpoch(0), QDateTime::fromSecsSinceEpoch(1000)))) {
        stored << QStringLiteral("%1 %2-%3 %4 %5")
                      .arg(p.channelId)
                      .arg(p.start.toSecsSinceEpoch())
                      .arg(p.stop.toSecsSinceEpoch())
                      .arg(p.title, p.sourceUrl);
      }
      const QStringList expectedStored =
          version >= 4 ? QStringList{"c1 100-200 A1 http://g/a", "c1 200-300 A2 http://g/a",
                                     "c2 100-200 B1 http://g/b"}
                       : QStringList{};
      EXPECT_EQ(stored, expectedStored);
      EXPECT_TRUE(awaitBlocking(db.hiddenEpgGenerations()).empty());
      if (version >= 4) {
        // A new guide replaces the stored one, whose table then goes.
        const QString a = QStringLiteral("http://g/a");
        // An import runs in a fixed order: begin hands out a generation, programmes are added
        // under it, commit makes it current and returns the generations it replaced, and each of
        // those is dropped. Here A3 takes the place of A1 and A2, while B1 of the other guide
        // stays.
        const std::int64_t generation = awaitBlocking(db.beginEpgImport(a));
        EpgProgram p;
        p.channelId = QStringLiteral("c1");
        p.start = QDateTime::fromSecsSinceEpoch(100);
        p.stop = QDateTime::fromSecsSinceEpoch(200);
        p.title = QStringLiteral("A3");
        awaitBlocking(db.addEpgImportPrograms(generation, a, {p}));
        const QList<std::int64_t> replaced = awaitBlocking(db.commitEpgImport(generation, a, {}));
        ASSERT_EQ(replaced.size(), 1);
        awaitBlocking(db.dropEpgGeneration(replaced[0]));
        EXPECT_EQ(RawDb(file).rows("SELECT title FROM epg_programs ORDER BY title"),
                  (std::vector<std::string>{"A3", "B1"}));
      }
      // Foreign keys are on after an upgrade too: deleting cascades.
      awaitBlocking(db.deleteSource(1));
      EXPECT_TRUE(awaitBlocking(db.allChannels()).empty());
    }
    EXPECT_EQ(userVersion(file), schema::kVersion);
    EXPECT_EQ(schemaOf(file), expected);
    // Looked at after the database has closed: guide a now has its new generation and b its old
    // one, so two generations and two tables remain even though three existed for a while.
    if (version >= 4) {
      EXPECT_EQ(RawDb(file).rows("SELECT source_url, COUNT(DISTINCT generation) FROM epg_programs GROUP BY 1 "
                                 "ORDER BY 1"),
                (std::vector<std::string>{"http://g/a|1", "http://g/b|1"}));
      EXPECT_EQ(RawDb(file).one("SELECT COUNT(DISTINCT generation) FROM epg_programs"), "2");
      // One programme table per stored guide, no more.
      EXPECT_EQ(RawDb(file).one("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name GLOB "
                                "'epg_programs_[0-9]*'"),
                "2");
    }
  }
}

// Each step, run on a file of the version before it, makes that version's
// frozen schema statement for statement; a newest version not yet frozen
// makes the schema of a new file.
TEST_F(SchemaTest, EachStepMakesItsVersionFromTheOneBefore) {
  {
    AppDatabase fresh(path("fresh.sqlite"));
    awaitBlocking(fresh.allSources());
  }
  const std::vector<std::string> newest = schemaOf(path("fresh.sqlite"));
  for (int version = 2; version <= schema::kVersion; ++version) {
    SCOPED_TRACE(version);
    const QString file = path(("step" + std::to_string(version) + ".sqlite").c_str());
    // Built from frozen SQL and not from an upgrade, so a fault in one step cannot hide in or
    // spoil the check of the next.
    buildOldFile(file, version - 1);
    {
      RawDb raw(file);
      RawMigration migration(raw);
      // The step runs inside a transaction made by the test, as nothing else opens one on this
      // plain connection.
      raw.exec("BEGIN;");
      // The last argument ends the upgrade at this version; with a file of version 4 only the
      // change to 5 runs.
      schema::upgrade(version - 1, migration, version);
      raw.exec("COMMIT;");
    }
    // A frozen version is compared by statement text, which also covers views, UNIQUE and WHERE.
    // For a version not frozen yet there is no such text, so tables, columns and indexes are
    // compared with a new file.
    if (version <= kLastFrozenVersion) {
      const QString frozen = path(("frozen" + std::to_string(version) + ".sqlite").c_str());
      buildOldFile(frozen, version);
      EXPECT_EQ(statementsOf(file), statementsOf(frozen));
    } else {
      EXPECT_EQ(schemaOf(file), newest);
    }
  }
}

// A guide stored now gets the programme tables and view that an upgraded
// file of the newest frozen version has.
TEST_F(SchemaTest, GuideTablesOfANewFileAreThoseOfAnUpgradedOne) {
  const QString old = path("old.sqlite");
  buildOldFile(old, kLastFrozenVersion);
  const QString fresh = path("fresh.sqlite");
  {
    AppDatabase upgraded(old);
    awaitBlocking(upgraded.allSources());
    AppDatabase db(fresh);
    // Two addresses stored in the fixture's order get generations 1 and 2, as in the old file. The
    // table names contain those numbers, so the comparison below needs them to agree.
    for (const char *url : {"http://g/a", "http://g/b"}) {
      awaitBlocking(db.replaceEpgSource(
          QString::fromLatin1(url), {},
          {EpgProgramsCompanion::insert(QStringLiteral("c1"), QDateTime::fromSecsSinceEpoch(100),
                                        QDateTime::fromSecsSinceEpoch(200), QStringLiteral("T"),
                                        QString::fromLatin1(url))}));
    }
  }
  // The pattern takes in the view and every numbered table but not the indexes, since only tables
  // and views are asked for.
  const auto guideStatements = [](const QString &file) {
    return RawDb(file).rows(
        "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'view') AND name GLOB "
        "'epg_programs*' ORDER BY type, name");
  };
  EXPECT_EQ(guideStatements(fresh), guideStatements(old));
}

// Two programs that seeded the catalogue at once left duplicates: the
// upgrade keeps one row per catalogue id, the one the library showed, with
// its switch, and with channels of its own or those refreshed last.
TEST_F(SchemaTest, DuplicateCatalogueRowsFoldIntoOneKeepingTheUsersChoices) {
  // Version 10 is the last one that lets such duplicates in; the unique index of version 11 would
  // refuse the rows inserted below.
  const QString file = path("v10.sqlite");
  buildOldFile(file, 10);
  // Each group tries one case. For news the later row 3 is switched off and has no channels, while
  // row 2 has two. For kids both rows have channels, and the later one was renamed by hand. For
  // sports the last of three is empty and the other two were refreshed at 300 and 400. The two
  // 'user-adult' rows share an id on purpose.
  RawDb(file).exec(
      "INSERT INTO sources (id, name, url, enabled, last_refreshed, channel_count, catalog_id) VALUES "
      "(2, 'iptvorg-cat-news', 'http://n', 1, 100, 2, 'iptvorg-cat-news'),"
      "(3, 'iptvorg-cat-news', 'http://n', 0, NULL, 0, 'iptvorg-cat-news'),"
      "(4, 'iptvorg-cat-kids', 'http://k', 1, 100, 1, 'iptvorg-cat-kids'),"
      "(5, 'Mine', 'http://k', 1, 200, 1, 'iptvorg-cat-kids'),"
      "(6, 'iptvorg-cat-sports', 'http://s', 1, 300, 1, 'iptvorg-cat-sports'),"
      "(7, 'iptvorg-cat-sports', 'http://s', 1, 400, 1, 'iptvorg-cat-sports'),"
      "(8, 'iptvorg-cat-sports', 'http://s', 1, NULL, 0, 'iptvorg-cat-sports'),"
      "(9, 'Adult one', 'http://a1', 1, NULL, 0, 'user-adult'),"
      "(10, 'Adult two', 'http://a2', 1, NULL, 0, 'user-adult');"
      "INSERT INTO channels (source_id, position, name, url) VALUES "
      "(2, 0, 'N1', 'http://n/1'), (2, 1, 'N2', 'http://n/2'), (4, 0, 'K old', 'http://k/old'),"
      "(5, 0, 'K new', 'http://k/new'), (6, 0, 'S old', 'http://s/old'), (7, 0, 'S new', 'http://s/new');");
  {
    AppDatabase db(file);
    awaitBlocking(db.allSources());
    // Seeding again adds nothing: the row is there.
    awaitBlocking(db.seedCatalogSource(QStringLiteral("iptvorg-cat-news"), QStringLiteral("http://n"), true));
  }
  EXPECT_EQ(userVersion(file), schema::kVersion);
  RawDb raw(file);
  // The highest id of each group stays, with its own name and switch: row 3 remains off but takes
  // the time 100 and count 2 of row 2, row 5 keeps its own 200, and row 8 takes 400 from row 7,
  // the later of the two refreshes.
  EXPECT_EQ(
      raw.rows("SELECT id, name, enabled, last_refreshed, channel_count, catalog_id FROM sources ORDER BY "
               "id"),
      (std::vector<std::string>{"1|Old|1|NULL|0|NULL", "3|iptvorg-cat-news|0|100|2|iptvorg-cat-news",
                                "5|Mine|1|200|1|iptvorg-cat-kids",
                                "8|iptvorg-cat-sports|1|400|1|iptvorg-cat-sports",
                                "9|Adult one|1|NULL|0|user-adult", "10|Adult two|1|NULL|0|user-adult"}));
  // The channels follow the same choice: N1 and N2 now belong to source 3 and S new to source 8,
  // while K old and S old went with the rows that held them.
  EXPECT_EQ(raw.rows("SELECT source_id, position, name FROM channels ORDER BY source_id, position"),
            (std::vector<std::string>{"1|0|One", "3|0|N1", "3|1|N2", "5|0|K new", "8|0|S new"}));
  // The schema holds it from now on, for another program too.
  EXPECT_THROW(raw.exec("INSERT INTO sources (name, catalog_id) VALUES ('x', 'iptvorg-cat-kids');"),
               std::runtime_error);
  // The index leaves out 'user-adult', so a third such row must still go in without an error.
  raw.exec("INSERT INTO sources (name, catalog_id) VALUES ('Adult three', 'user-adult');");
}

// Gives an empty array when the file cannot be opened.
QByteArray bytesOf(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A newer program's file: refused with a clear reason, not one byte written,
// and the refusal holds for every later use.
TEST_F(SchemaTest, NewerOrUnknownVersionIsRefusedAndLeftUnchanged) {
  // Covers the nearest newer version, one far ahead, the largest value the field can hold, and a
  // negative one, which is no newer version and so is reported as another kind of failure.
  struct Case {
    int version;
    DatabaseException::Kind kind;
    const char *says;
  } cases[] = {
      {schema::kVersion + 1, DatabaseException::Kind::NewerVersion, "made by a newer version"},
      {schema::kVersion + 40, DatabaseException::Kind::NewerVersion, "made by a newer version"},
      {2147483647, DatabaseException::Kind::NewerVersion, "made by a newer version"},
      {-1, DatabaseException::Kind::Sqlite, "unknown schema version -1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    const QString file = path(("v" + std::to_string(c.version) + ".sqlite").c_str());
    {
      // The file starts out valid with a row in it, so the version number alone is the reason for
      // the refusal.
      AppDatabase db(file);
      awaitBlocking(db.addSource(SourcesCompanion::insert(QStringLiteral("S"))));
    }
    // Leaving write-ahead mode folds the log into the file. Going back to that mode would change
    // the file's header, so an open that did so before checking the version would show up in the
    // bytes compared below.
    RawDb(file).exec("PRAGMA journal_mode = DELETE; PRAGMA user_version = " + std::to_string(c.version) +
                     ";");
    const QByteArray before = bytesOf(file);
    {
      AppDatabase db(file);
      try {
        awaitBlocking(db.allSources());
        FAIL() << "the file should be refused";
      } catch (const DatabaseException &e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.what();
      }
      EXPECT_THROW(awaitBlocking(db.addSource(SourcesCompanion::insert(QStringLiteral("T")))),
                   DatabaseException);
    }
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_FALSE(QFile::exists(file + "-wal"));
    EXPECT_EQ(userVersion(file), c.version);
  }
}

// Every table's rows in rowid order, for comparing before and after.
std::vector<std::string> rowsOf(const QString &path) {
  RawDb raw(path);
  std::vector<std::string> out;
  // No table is left out here, unlike in schemaOf: the numbered guide tables and sqlite_sequence
  // count too, so an upgrade that uses up an id or moves a row is noticed.
  for (const std::string &t : raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    out.push_back("table " + t);
    for (const std::string &r : raw.rows("SELECT * FROM \"" + t + "\" ORDER BY rowid"))
      out.push_back("  " + r);
  }
  return out;
}

// A current file whose version an older program wrote back (a release that
// read version 8 wrote 6): each step meets its own change and keeps the rows,
// a guide being stored (generation not current) included.
TEST_F(SchemaTest, EveryStepRunsAgainOnAFileThatHasItsChange) {
  const QString fresh = path("fresh.sqlite");
  {
    AppDatabase db(fresh);
    awaitBlocking(db.allSources());
  }
  const std::vector<std::string> expected = schemaOf(fresh);
  for (int version = 1; version < schema::kVersion; ++version) {
    SCOPED_TRACE(version);
    const QString file = path(("again" + std::to_string(version) + ".sqlite").c_str());
    {
      // Leaves two generations of one guide: A1 committed and current, A2 added but never
      // committed. A step that treated every import that is not current as rubbish would lose A2.
      AppDatabase db(file);
      const QString a = QStringLiteral("http://g/a");
      const std::int64_t stored = awaitBlocking(db.beginEpgImport(a));
      EpgProgram p;
      p.channelId = QStringLiteral("c1");
      p.start = QDateTime::fromSecsSinceEpoch(100);
      p.stop = QDateTime::fromSecsSinceEpoch(200);
      p.title = QStringLiteral("A1");
      awaitBlocking(db.addEpgImportPrograms(stored, a, {p}));
      awaitBlocking(db.commitEpgImport(stored, a, {}));
      p.title = QStringLiteral("A2");
      awaitBlocking(db.addEpgImportPrograms(awaitBlocking(db.beginEpgImport(a)), a, {p}));
    }
    // Fills the columns and tables that later versions brought in, such as catalog_id,
    // catchup_type and pending_settings, so a step that made them anew would lose something
    // visible.
    RawDb(file).exec(
        "INSERT INTO sources (name, url, catalog_id) VALUES ('S', 'http://a/x.m3u', 'cat');"
        "INSERT INTO channels (source_id, position, name, url, catchup_type, catchup_days) VALUES "
        "(1, 0, 'One', 'http://s/1', 'shift', 3);"
        "INSERT INTO stream_health (url, status, checked_at) VALUES ('http://s/1', 'ok', 100);"
        "INSERT INTO favorites (channel_key, name, position) VALUES ('k', 'One', 0);"
        "INSERT INTO pending_settings (file) VALUES ('p');");
    // Taken just before the version is set back. The version is not kept in a table, so the two
    // lists can be equal after the upgrade.
    const std::vector<std::string> rows = rowsOf(file);
    RawDb(file).exec("PRAGMA user_version = " + std::to_string(version) + ";");
    {
      AppDatabase db(file);
      EXPECT_EQ(awaitBlocking(db.allSources()).size(), 1u);
      // Only A1 shows: A2 has the same times, but its generation is not current.
      EXPECT_EQ(awaitBlocking(
                    db.programsBetween(QDateTime::fromSecsSinceEpoch(0), QDateTime::fromSecsSinceEpoch(1000)))
                    .size(),
                1u);
    }
    EXPECT_EQ(userVersion(file), schema::kVersion);
    EXPECT_EQ(schemaOf(file), expected);
    // Running the steps again may not add, drop or renumber a single row.
    EXPECT_EQ(rowsOf(file), rows);
  }
}

TEST_F(SchemaTest, UpgradeCutShortKeepsTheOldVersionAndRecoversLater) {
  // From version 3 the first step to run is the one to version 4, which makes the guide tables and
  // then their indexes.
  const QString file = path("v3.sqlite");
  buildOldFile(file, 3);
  // A table holding the name of an index the upgrade makes stops it part-way,
  // after the guide tables were created.
  RawDb(file).exec("CREATE TABLE epg_programs_stop (x);");
  {
    AppDatabase db(file);
    try {
      awaitBlocking(db.allSources());
      FAIL() << "the upgrade should fail";
    } catch (const DatabaseException &e) {
      // The message has to carry SQLite's own reason, which names the object in the way.
      EXPECT_EQ(e.kind(), DatabaseException::Kind::Sqlite);
      EXPECT_TRUE(e.message().contains(QStringLiteral("epg_programs_stop"))) << e.what();
    }
    // Every later use fails the same way.
    EXPECT_THROW(awaitBlocking(db.allChannels()), DatabaseException);
  }
  // The whole step is undone, not just its last statement: the version is still 3, and
  // epg_channels, made before the failure, is gone again.
  EXPECT_EQ(userVersion(file), 3);
  EXPECT_TRUE(RawDb(file).rows("SELECT name FROM sqlite_master WHERE name = 'epg_channels'").empty());

  // With the obstacle removed the same file goes through every step, and its source and health row
  // are still there.
  RawDb(file).exec("DROP TABLE epg_programs_stop;");
  {
    AppDatabase db(file);
    EXPECT_EQ(awaitBlocking(db.allSources()).size(), 1u);
    EXPECT_EQ(awaitBlocking(db.healthByUrl()).size(), 1u);
  }
  EXPECT_EQ(userVersion(file), schema::kVersion);
}

TEST_F(SchemaTest, FileThatIsNotADatabaseFailsAtFirstQuery) {
  const QString file = path("junk.sqlite");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // No SQLite header at the start, so the file is recognised as foreign as soon as it is read,
    // not when it is opened.
    f.write(QByteArray(4096, 'x'));
  }
  AppDatabase db(file);  // never throws
  try {
    awaitBlocking(db.allSources());
    FAIL() << "a junk file should not open";
  } catch (const DatabaseException &e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("not a database"))) << e.what();
  }
  // A watch has no call to throw from, so the failure must reach its error handler. That happens
  // later, hence the wait.
  auto watch = db.watchFavorites();
  bool failed = false;
  watch->onError([&](const DatabaseException &) { failed = true; });
  EXPECT_TRUE(test::waitUntil([&] { return failed; }));
}

// A file that cannot serve: the failure says why in a sentence (no
// statement's text), and what the start page needs to tell the user.
TEST_F(SchemaTest, BrokenOrReadOnlyFileIsNamedAtOpening) {
  using Problem = DatabaseException::OpenProblem;
  // Makes a good file with one source, then leaves write-ahead mode so that all the data lies in
  // the one file and the damage done next meets it.
  const auto whole = [&](const QString &file) {
    {
      AppDatabase db(file);
      awaitBlocking(db.addSource(SourcesCompanion::insert(QStringLiteral("S"))));
    }
    RawDb(file).exec("PRAGMA journal_mode = DELETE;");
  };
  const auto resize = [](const QString &file, qint64 size) { QFile(file).resize(size); };
  // Overwrites everything from the given byte to the end and keeps the file's size. The bytes
  // follow a formula, starting 0, 138, 25, so each run damages the file in the same way. The
  // ASSERT leaves only this lambda, not the test.
  const auto garble = [](const QString &file, qint64 from) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(from);
    QByteArray junk(static_cast<int>(f.size() - from), '\0');
    for (int i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) % 251);
    f.write(junk);
  };
  struct Case {
    const char *name;
    std::function<void(const QString &)> make;
    Problem problem;
    const char *says;
  } cases[] = {
      {"cut short",
       [&](const QString &f) {
         whole(f);
         // Keeps the first 4096 bytes, so the header still says SQLite while the rest of what it
         // describes is missing.
         resize(f, 4096);
       },
       Problem::Damaged, "damaged"},
      {"garbage pages",
       [&](const QString &f) {
         whole(f);
         // The header stays whole here, so the damage shows only on reading further; the next case
         // starts at byte 0 and destroys the header as well.
         garble(f, 4096);
       },
       Problem::Damaged, "damaged"},
      {"garbage file",
       [&](const QString &f) {
         whole(f);
         garble(f, 0);
       },
       Problem::Damaged, "damaged"},
      {"folder", [](const QString &f) { QDir().mkpath(f); }, Problem::Folder, "a folder stands"},
      {"unreadable",
       [&](const QString &f) {
         whole(f);
         ::chmod(QFile::encodeName(f).constData(), 0);
       },
       Problem::Unreadable, "cannot be read"},
      {"read-only file",
       [&](const QString &f) {
         whole(f);
         ::chmod(QFile::encodeName(f).constData(), 0444);
       },
       Problem::ReadOnly, "read-only"},
      {"read-only folder",
       [&](const QString &f) {
         // The file itself stays writable, but SQLite has to create its journal files beside it,
         // which the folder now forbids.
         whole(f);
         ::chmod(QFile::encodeName(QFileInfo(f).absolutePath()).constData(), 0555);
       },
       Problem::ReadOnly, "read-only"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, because the last one takes away the folder's write
    // permission. The loop gives it back at the end so that the temporary folder can be removed.
    const QString folder = path(("case" + std::to_string(++n)).c_str());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/tovin.sqlite");
    c.make(file);
    {
      // Threads the database starts go by the permission bits, root's too.
      const test::PermissionBitsHold bits;
      AppDatabase db(file);
      try {
        // Waits for the opening itself, with no query, as a start page would need to.
        awaitBlocking(db.opened());
        FAIL() << "the file should not open";
      } catch (const DatabaseException &e) {
        EXPECT_EQ(e.openProblem(), c.problem) << e.what();
        EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.what();
        EXPECT_TRUE(e.message().contains(file)) << e.what();
        // The file's path must be in the message, but none of these words, which would mean that a
        // statement had leaked into a text shown to the user.
        for (const char *sql : {"SELECT", "CREATE", "PRAGMA", "INSERT"})
          EXPECT_FALSE(e.message().contains(QLatin1String(sql))) << e.what();
      }
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
  }
}

TEST_F(SchemaTest, StorageForms) {
  AppDatabase db(path("forms.sqlite"));
  // The milliseconds are there to be lost: the column holds whole seconds.
  const QDateTime start(QDate(2024, 3, 1), QTime(12, 0, 0, 999));
  awaitBlocking(db.addReminder(RemindersCompanion::insert(QStringLiteral("k"), QStringLiteral("N"),
                                                          QStringLiteral("e"), QStringLiteral("T"), start)));
  // Taken in whole seconds before the insert, so the creation time, also in whole seconds, cannot
  // fall below it.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  // Only a name is given. The switch, the 24 hours, the count of 0 and the creation time read back
  // below are the defaults that the table declares.
  const std::int64_t id = awaitBlocking(db.addSource(SourcesCompanion::insert(QStringLiteral("S"))));
  const Source s = awaitBlocking(db.sourceById(id));
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.refreshHours, 24);
  EXPECT_EQ(s.channelCount, 0);
  EXPECT_GE(s.createdAt.toSecsSinceEpoch(), before);
  // The JSON form counts milliseconds, so a time stored in seconds must end in three zeros.
  EXPECT_EQ(s.toJson()["createdAt"].get<std::int64_t>() % 1000, 0);
  EXPECT_FALSE(s.url.has_value());

  auto watch = db.watchReminders();
  // A watch delivers its first result later, and latestResult is null until then.
  ASSERT_TRUE(test::waitUntil([&] { return watch->latestResult() != nullptr; }));
  ASSERT_EQ(watch->latestResult()->size(), 1u);
  // 12:00:00.999 comes back as 12:00:00, cut and not rounded.
  EXPECT_EQ(watch->latestResult()->front().start, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0)));

  // A required value missing, or a null where the column forbids it, writes nothing.
  SourcesCompanion noName;
  // The name is left absent, not set to null. The write must be refused as invalid data with the
  // column named, and the count at the end shows that no half-made row stayed behind.
  noName.url = QStringLiteral("http://x");
  try {
    awaitBlocking(db.addSource(noName));
    FAIL();
  } catch (const DatabaseException &e) {
    EXPECT_EQ(e.kind(), DatabaseException::Kind::InvalidData);
    EXPECT_TRUE(e.message().contains(QStringLiteral("name: required"))) << e.what();
  }
  EXPECT_EQ(awaitBlocking(db.allSources()).size(), 1u);
}

}  // namespace
}  // namespace solvane

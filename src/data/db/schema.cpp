/*
 * Describes the tables as data and turns them into SQL. A new database gets creationStatements();
 * an existing one goes through upgrade(), which runs the steps between two versions on a
 * Migration. Both read makeTables() through table() and tables(), so an edit there also changes
 * what older steps create, except where a step uses a text fixed for its version. Programmes lie
 * in one table per import generation, and the view epg_programs joins the current ones. The
 * functions for those tables and the view only return SQL, which the caller has to run.
 */
#include "data/db/schema.h"

#include "data/db/epg_program_columns.h"

#include <cstring>
#include <stdexcept>

namespace solvane::schema {

namespace {

// Evaluated by SQLite at each insert: Unix time in whole seconds, cast because strftime gives
// text. The outer parentheses are needed, as SQLite takes an expression as a default only inside
// them.
constexpr const char *kNow = "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";
// AUTOINCREMENT keeps SQLite from giving a deleted row's id to a new one. For epg_imports this
// means that a generation number, and so the table name made from it, does not come back.
constexpr const char *kAutoKey = "PRIMARY KEY AUTOINCREMENT";

// The order here is the order of creation in creationStatements(). A column lists name, type,
// nullable, default and constraint. Where a table has nullptr in place of a key column, one of its
// columns carries the primary key in its constraint.
std::vector<TableDef> makeTables() {
  return {
      {"favorites",
       {{"channel_key", "TEXT", false, nullptr, nullptr},
        {"name", "TEXT", false, nullptr, nullptr},
        {"position", "INTEGER", false, nullptr, nullptr},
        {"added_at", "INTEGER", false, kNow, nullptr}},
       "channel_key",
       kFavorites},
      {"watch_history",
       {{"channel_key", "TEXT", false, nullptr, nullptr},
        {"name", "TEXT", false, nullptr, nullptr},
        {"last_watched", "INTEGER", false, nullptr, nullptr},
        {"total_seconds", "INTEGER", false, "0", nullptr}},
       "channel_key",
       kWatchHistory},
      {"sources",
       {{"id", "INTEGER", false, nullptr, kAutoKey},
        {"name", "TEXT", false, nullptr, nullptr},
        {"url", "TEXT", true, nullptr, nullptr},
        {"local_path", "TEXT", true, nullptr, nullptr},
        {"enabled", "INTEGER", false, "1", "CHECK (\"enabled\" IN (0, 1))"},
        {"refresh_hours", "INTEGER", false, "24", nullptr},
        {"last_refreshed", "INTEGER", true, nullptr, nullptr},
        {"channel_count", "INTEGER", false, "0", nullptr},
        {"epg_urls", "TEXT", true, nullptr, nullptr},
        {"last_error", "TEXT", true, nullptr, nullptr},
        {"created_at", "INTEGER", false, kNow, nullptr},
        {"catalog_id", "TEXT", true, nullptr, nullptr}},
       nullptr,
       kSources},
      {"channels",
       {{"id", "INTEGER", false, nullptr, kAutoKey},
        {"source_id", "INTEGER", false, nullptr, "REFERENCES sources (id) ON DELETE CASCADE"},
        {"position", "INTEGER", false, nullptr, nullptr},
        {"name", "TEXT", false, nullptr, nullptr},
        {"url", "TEXT", false, nullptr, nullptr},
        {"tvg_id", "TEXT", true, nullptr, nullptr},
        {"tvg_name", "TEXT", true, nullptr, nullptr},
        {"logo", "TEXT", true, nullptr, nullptr},
        {"group_title", "TEXT", true, nullptr, nullptr},
        {"language", "TEXT", true, nullptr, nullptr},
        {"country", "TEXT", true, nullptr, nullptr},
        {"user_agent", "TEXT", true, nullptr, nullptr},
        {"referrer", "TEXT", true, nullptr, nullptr},
        {"catchup_type", "TEXT", true, nullptr, nullptr},
        {"catchup_days", "INTEGER", true, nullptr, nullptr},
        {"catchup_source", "TEXT", true, nullptr, nullptr}},
       nullptr,
       kChannels},
      {"stream_health",
       {{"url", "TEXT", false, nullptr, nullptr},
        {"status", "TEXT", false, nullptr, nullptr},
        {"previous_status", "TEXT", true, nullptr, nullptr},
        {"response_ms", "INTEGER", true, nullptr, nullptr},
        {"width", "INTEGER", true, nullptr, nullptr},
        {"height", "INTEGER", true, nullptr, nullptr},
        {"bandwidth", "INTEGER", true, nullptr, nullptr},
        {"checked_at", "INTEGER", false, nullptr, nullptr},
        {"fail_count", "INTEGER", false, "0", nullptr}},
       "url",
       kStreamHealth},
      {"epg_channels",
       {{"id", "TEXT", false, nullptr, nullptr},
        {"names", "TEXT", false, nullptr, nullptr},
        {"icon", "TEXT", true, nullptr, nullptr},
        {"source_url", "TEXT", false, nullptr, nullptr}},
       "id",
       kEpgChannels},
      // The programme table of versions 7 to 9, which upgrades make and then
      // replace by a view.
      {"epg_programs",
       {{"id", "INTEGER", false, nullptr, kAutoKey},
        {"channel_id", "TEXT", false, nullptr, nullptr},
        {"start", "INTEGER", false, nullptr, nullptr},
        {"stop", "INTEGER", false, nullptr, nullptr},
        {"title", "TEXT", false, nullptr, nullptr},
        {"sub_title", "TEXT", true, nullptr, nullptr},
        {"description", "TEXT", true, nullptr, nullptr},
        {"category", "TEXT", true, nullptr, nullptr},
        {"source_url", "TEXT", false, nullptr, nullptr},
        {"generation", "INTEGER", false, "0", nullptr}},
       nullptr,
       kEpgPrograms,
       true},
      {"epg_matches",
       {{"channel_key", "TEXT", false, nullptr, nullptr},
        {"epg_channel_id", "TEXT", false, nullptr, nullptr}},
       "channel_key",
       kEpgMatches},
      {"reminders",
       {{"id", "INTEGER", false, nullptr, kAutoKey},
        {"channel_key", "TEXT", false, nullptr, nullptr},
        {"channel_name", "TEXT", false, nullptr, nullptr},
        {"epg_channel_id", "TEXT", false, nullptr, nullptr},
        {"title", "TEXT", false, nullptr, nullptr},
        {"start", "INTEGER", false, nullptr, nullptr}},
       nullptr,
       kReminders},
      // One row per stored or storing guide of an address; readers see the
      // programmes of current generations only.
      {"epg_imports",
       {{"generation", "INTEGER", false, nullptr, kAutoKey},
        {"source_url", "TEXT", false, nullptr, nullptr},
        {"current", "INTEGER", false, "0", "CHECK (\"current\" IN (0, 1))"}},
       nullptr,
       kEpgImports},
      // The side files of restores whose settings are not yet in the
      // preference store: a row commits with the restore's database part.
      {"pending_settings", {{"file", "TEXT", false, nullptr, nullptr}}, "file", kPendingSettings},
      // The guide's channel ids, each once; the programme tables hold the keys.
      {"epg_channel_ids",
       {{"id", "INTEGER", false, nullptr, "PRIMARY KEY"}, {"channel_id", "TEXT", false, nullptr, "UNIQUE"}},
       nullptr,
       kEpgChannelIds},
  };
}

// For sources.enabled this gives "enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("enabled" IN (0, 1)).
QString columnSql(const ColumnDef &c) {
  QString s = QStringLiteral("\"%1\" %2 %3")
                  .arg(QLatin1String(c.name), QLatin1String(c.type),
                       c.nullable ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
  // Default and constraint go in as raw SQL, so a text default would have to bring its own quotes.
  if (c.defaultValue) s += QStringLiteral(" DEFAULT ") + QLatin1String(c.defaultValue);
  if (c.constraint) s += QLatin1Char(' ') + QLatin1String(c.constraint);
  return s;
}

}  // namespace

// Built on the first call and not changed afterwards, which keeps the references handed out by
// table() and column() valid until the program ends.
const std::vector<TableDef> &tables() {
  static const std::vector<TableDef> all = makeTables();
  return all;
}

// Compares the characters, not the pointers, so any spelling of the name from any place matches.
// An unknown name is a programming error and throws instead of returning an empty definition.
const TableDef &table(const char *name) {
  for (const TableDef &t : tables())
    if (std::strcmp(t.name, name) == 0) return t;
  throw std::logic_error(std::string("unknown table ") + name);
}

// Throws for an unknown table as well, through table().
const ColumnDef &column(const char *tableName, const char *columnName) {
  for (const ColumnDef &c : table(tableName).columns)
    if (std::strcmp(c.name, columnName) == 0) return c;
  throw std::logic_error(std::string("unknown column ") + columnName);
}

// For pending_settings the result is CREATE TABLE IF NOT EXISTS "pending_settings" ("file" TEXT
// NOT NULL, PRIMARY KEY ("file")); and a table that already exists is left as it is, even if its
// columns differ.
QString createTableSql(const TableDef &t) {
  QStringList cols;
  for (const ColumnDef &c : t.columns) cols << columnSql(c);
  QString s = QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (").arg(QLatin1String(t.name)) +
              cols.join(QStringLiteral(", "));
  // Tables without this clause have the key on a column already; SQLite rejects a table with two
  // primary keys.
  if (t.primaryKeyClause)
    s += QStringLiteral(", PRIMARY KEY (\"%1\")").arg(QLatin1String(t.primaryKeyClause));
  return s + QStringLiteral(");");
}

// SQLite adds a NOT NULL column only with a default that is not NULL, and does not accept an
// expression such as kNow as that default once the table has rows. A column meant for an upgrade
// step has to be defined with this in mind.
QString addColumnSql(const char *tableName, const char *columnName) {
  return QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2;")
      .arg(QLatin1String(tableName), columnSql(column(tableName, columnName)));
}

// Generation 12 lives in epg_programs_12. Creation, index, drop and view all take the name from
// here, so they agree.
QString epgGenerationTable(std::int64_t generation) {
  return QStringLiteral("epg_programs_%1").arg(generation);
}

namespace {

// A programme column as an import's table holds it.
QString epgGenerationColumnSql(const programcolumns::Column &c) {
  using programcolumns::Kind;
  // There is no default case, so a compiler that checks enum switches can point out a Kind that
  // was forgotten here.
  switch (c.kind) {
    // An alias of the rowid without AUTOINCREMENT: ids are unique within one generation's table,
    // not across generations.
    case Kind::Key: return QStringLiteral("\"%1\" INTEGER PRIMARY KEY").arg(QLatin1String(c.name));
    // Stored under a name of its own, because the table holds the integer key from epg_channel_ids
    // and not the text id that the view shows.
    case Kind::Channel:
      return QStringLiteral("\"%1\" INTEGER NOT NULL").arg(QLatin1String(programcolumns::kChannelKeyColumn));
    case Kind::Time: return QStringLiteral("\"%1\" INTEGER NOT NULL").arg(QLatin1String(c.name));
    case Kind::Text: return QStringLiteral("\"%1\" TEXT NOT NULL").arg(QLatin1String(c.name));
    case Kind::OptText: return QStringLiteral("\"%1\" TEXT NULL").arg(QLatin1String(c.name));
    // An import column has one value for the whole generation and is read from epg_imports by the
    // view, so asking for its definition throws.
    case Kind::Import: break;
  }
  throw std::logic_error(std::string("not a stored column: ") + c.name);
}

}  // namespace

QString createEpgGenerationSql(std::int64_t generation) {
  QStringList cols;
  // Import columns are skipped before the call, which would throw for them.
  for (const programcolumns::Column &c : programcolumns::kColumns)
    if (c.kind != programcolumns::Kind::Import) cols << epgGenerationColumnSql(c);
  return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (").arg(epgGenerationTable(generation)) +
         cols.join(QStringLiteral(", ")) + QStringLiteral(");");
}

// With unique set, a channel cannot have two programmes with the same start, and the statement
// fails if the table already holds such rows. Both forms use the same index name, so while one
// exists, asking for the other changes nothing.
QString createEpgGenerationIndexSql(std::int64_t generation, bool unique) {
  const QString t = epgGenerationTable(generation);
  return QStringLiteral(
             "CREATE %2INDEX IF NOT EXISTS \"%1_channel_start\" ON \"%1\" (\"channel\", \"start\");")
      .arg(t, unique ? QStringLiteral("UNIQUE ") : QString());
}

// SQLite drops the table's indexes with it, but not its row in epg_imports nor its arm in the
// view. The view has to be made anew without this generation, or reading it fails on the missing
// table.
QString dropEpgGenerationSql(std::int64_t generation) {
  return QStringLiteral("DROP TABLE IF EXISTS \"%1\";").arg(epgGenerationTable(generation));
}

namespace {

// One generation's arm of the programme view.
QString epgProgramsViewArm(std::int64_t generation) {
  using programcolumns::Kind;
  // UNION ALL matches columns by position, so the arms must list them in the same order; taking
  // them from kColumns ensures that.
  QStringList cols;
  for (const programcolumns::Column &c : programcolumns::kColumns) {
    const QLatin1String name(c.name);
    switch (c.kind) {
      // Gives readers the text id from epg_channel_ids in place of the stored key.
      case Kind::Channel: cols << QStringLiteral("k.\"%1\" AS \"%1\"").arg(name); break;
      case Kind::Import:
        // The subquery does not depend on the programme row; it gives NULL if epg_imports has no
        // row for this generation.
        cols << QStringLiteral("(SELECT \"%1\" FROM \"epg_imports\" WHERE \"generation\" = %2) AS \"%1\"")
                    .arg(name)
                    .arg(generation);
        break;
      default: cols << QStringLiteral("p.\"%1\" AS \"%1\"").arg(name); break;
    }
  }
  // The table does not store its generation, so the number is written into the arm.
  cols << QStringLiteral("%1 AS \"generation\"").arg(generation);
  // An inner join: a programme whose key is missing from epg_channel_ids does not appear in the
  // view.
  return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) +
         QStringLiteral(" FROM \"%1\" AS p JOIN \"epg_channel_ids\" AS k ON k.\"id\" = p.\"%2\"")
             .arg(epgGenerationTable(generation), QLatin1String(programcolumns::kChannelKeyColumn));
}

// The view's columns without rows, while no guide is stored.
QString emptyEpgProgramsViewArm() {
  // Without FROM, the SELECT would give one row of NULLs; WHERE 0 removes it. Queries on the view
  // still find their columns and simply get no rows.
  QStringList cols;
  for (const programcolumns::Column &c : programcolumns::kColumns)
    cols << QStringLiteral("NULL AS \"%1\"").arg(QLatin1String(c.name));
  cols << QStringLiteral("NULL AS \"generation\"");
  return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" WHERE 0");
}

}  // namespace

// Returns two statements in one string, so whoever runs it must run both. For {3, 5} the view has
// two arms, reading epg_programs_3 and epg_programs_5. The list is fixed in the view's text: when
// the current generations change, readers notice only after this has run again.
QString epgProgramsViewSql(const std::vector<std::int64_t> &currentGenerations) {
  QStringList arms;
  for (const std::int64_t g : currentGenerations) arms << epgProgramsViewArm(g);
  if (arms.isEmpty()) arms << emptyEpgProgramsViewArm();
  return QStringLiteral("DROP VIEW IF EXISTS \"epg_programs\"; CREATE VIEW \"epg_programs\" AS ") +
         arms.join(QStringLiteral(" UNION ALL ")) + QLatin1Char(';');
}

QStringList creationStatements() {
  QStringList out;
  // The entry marked as a view is left out, since tables and views share their names in SQLite and
  // epg_programs is made as a view below.
  for (const TableDef &t : tables())
    if (!t.view) out << createTableSql(t);
  // Indexes come after the tables they cover. The view starts with no generations, as a new
  // database has no guide.
  out << QLatin1String(kChannelsSourceIndex) << QLatin1String(kSourcesCatalogIndex) << epgProgramsViewSql({});
  return out;
}

namespace {

// An index of an earlier version, made only where it is missing.
QString indexIfMissing(const char *statement) {
  QString s = QLatin1String(statement);
  // 6 is the length of "INDEX ", so the words go between it and the index name, also after CREATE
  // UNIQUE INDEX. The statement must contain "INDEX " and must not say IF NOT EXISTS already.
  const qsizetype at = s.indexOf(QStringLiteral("INDEX ")) + 6;
  return s.insert(at, QStringLiteral("IF NOT EXISTS "));
}

// SQLite has no IF NOT EXISTS for ADD COLUMN; without the check, a step would fail on a table that
// already has the column.
void addColumnIfMissing(Migration &db, const char *tableName, const char *columnName) {
  if (!db.hasColumn(tableName, columnName)) db.exec(addColumnSql(tableName, columnName));
}

// The programme table as version 4 made it; version 7 adds its generation.
constexpr const char *kV4ProgramsTable =
    "CREATE TABLE IF NOT EXISTS \"epg_programs\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"channel_id\" TEXT NOT NULL, \"start\" INTEGER NOT NULL, \"stop\" INTEGER NOT NULL, "
    "\"title\" TEXT NOT NULL, \"sub_title\" TEXT NULL, \"description\" TEXT NULL, "
    "\"category\" TEXT NULL, \"source_url\" TEXT NOT NULL);";

// Version 10's programme tables and view, as that version made them: its
// step makes them so whatever the programme columns are now.
constexpr const char *kV10GenerationTable =
    "CREATE TABLE IF NOT EXISTS \"epg_programs_%1\" (\"id\" INTEGER PRIMARY KEY, "
    "\"channel\" INTEGER NOT NULL, \"start\" INTEGER NOT NULL, \"stop\" INTEGER NOT NULL, "
    "\"title\" TEXT NOT NULL, \"sub_title\" TEXT NULL, \"description\" TEXT NULL, "
    "\"category\" TEXT NULL);";

QString v10ProgramsViewSql(const std::vector<std::int64_t> &currentGenerations) {
  QStringList arms;
  for (const std::int64_t g : currentGenerations) {
    // One arg() call replaces every %1, so the number lands in the subquery, the generation column
    // and the table name alike.
    arms << QStringLiteral(
                "SELECT p.\"id\" AS \"id\", k.\"channel_id\" AS \"channel_id\", p.\"start\" AS \"start\", "
                "p.\"stop\" AS \"stop\", p.\"title\" AS \"title\", p.\"sub_title\" AS \"sub_title\", "
                "p.\"description\" AS \"description\", p.\"category\" AS \"category\", (SELECT "
                "\"source_url\" FROM \"epg_imports\" WHERE \"generation\" = %1) AS \"source_url\", %1 AS "
                "\"generation\" FROM \"epg_programs_%1\" AS p JOIN \"epg_channel_ids\" AS k ON k.\"id\" = "
                "p.\"channel\"")
                .arg(g);
  }
  if (arms.isEmpty()) {
    arms << QStringLiteral(
        "SELECT NULL AS \"id\", NULL AS \"channel_id\", NULL AS \"start\", NULL AS \"stop\", NULL AS "
        "\"title\", NULL AS \"sub_title\", NULL AS \"description\", NULL AS \"category\", NULL AS "
        "\"source_url\", NULL AS \"generation\" WHERE 0");
  }
  return QStringLiteral("DROP VIEW IF EXISTS \"epg_programs\"; CREATE VIEW \"epg_programs\" AS ") +
         arms.join(QStringLiteral(" UNION ALL ")) + QLatin1Char(';');
}

}  // namespace

// Steps run in ascending order because later ones build on the tables of earlier ones. They check
// for what exists, so a database that already has part of a step gets through. Nothing here
// records the version reached.
void upgrade(int from, Migration &db, int to) {
  // From 6 to 10, steps 7, 8, 9 and 10 run; with from equal to to, none does.
  const auto step = [from, to](int version) { return from < version && version <= to; };
  if (step(2)) addColumnIfMissing(db, "sources", "catalog_id");
  // Made from the present definition, not from version 3's. A later step that adds a column to
  // such a table must therefore go through addColumnIfMissing.
  if (step(3)) db.exec(createTableSql(table("stream_health")));
  if (step(4)) {
    db.exec(createTableSql(table("epg_channels")));
    // Fixed text without the generation column, which step 7 adds and fills.
    db.exec(QLatin1String(kV4ProgramsTable));
    for (const char *t : {"epg_matches", "reminders"}) db.exec(createTableSql(table(t)));
    // From version 10 on the name is a view's, which takes no index.
    if (db.hasTable("epg_programs")) {
      // An upgrade that goes on to version 8 drops both indexes again; they remain only where it
      // ends earlier.
      db.exec(indexIfMissing(kEpgProgramsChannelStartIndex));
      db.exec(indexIfMissing(kEpgProgramsStopIndex));
    }
  }
  if (step(5)) {
    db.exec(createTableSql(table("favorites")));
    db.exec(createTableSql(table("watch_history")));
  }
  if (step(6))
    for (const char *c : {"catchup_type", "catchup_days", "catchup_source"})
      addColumnIfMissing(db, "channels", c);
  if (step(7)) {
    // Each address's stored rows become its current generation, once: where
    // the import table exists they are generations already.
    addColumnIfMissing(db, "epg_programs", "generation");
    // Doing this twice would give each address a second current generation.
    if (!db.hasTable("epg_imports")) {
      db.exec(createTableSql(table("epg_imports")));
      // Every address gets one row, and AUTOINCREMENT assigns its generation number. This must
      // come before the update below, which looks the numbers up.
      db.exec(QStringLiteral(
          "INSERT INTO epg_imports (source_url, current) SELECT DISTINCT source_url, 1 FROM epg_programs;"));
      // Rows leave the default 0 for the number of their address: if an address was given
      // generation 2, all its programmes become 2. DISTINCT above ensures there is just one match.
      db.exec(QStringLiteral(
          "UPDATE epg_programs SET generation = (SELECT i.generation FROM epg_imports i WHERE i.source_url = "
          "epg_programs.source_url);"));
    }
    if (db.hasTable("epg_programs")) db.exec(indexIfMissing(kEpgProgramsGenerationIndex));
  }
  // One index keyed by generation first replaces the three: an import then
  // writes a key range of its own and a drop removes one.
  if (step(8)) {
    db.exec(QStringLiteral("DROP INDEX IF EXISTS epg_programs_channel_start;"));
    db.exec(QStringLiteral("DROP INDEX IF EXISTS epg_programs_stop;"));
    db.exec(QStringLiteral("DROP INDEX IF EXISTS epg_programs_generation;"));
    if (db.hasTable("epg_programs")) db.exec(indexIfMissing(kEpgProgramsGenerationChannelStartIndex));
  }
  if (step(9)) db.exec(createTableSql(table("pending_settings")));
  // Each current generation's rows move into a table of its own, channel ids
  // as keys; the rows of hidden generations (failed or replaced imports)
  // were never shown and go with the old table.
  if (step(10)) {
    db.exec(createTableSql(table("epg_channel_ids")));
    // Used both as a subquery and through db.integers(). The order gives the tables and the view
    // arms a fixed, ascending sequence.
    const QString current =
        QStringLiteral("SELECT \"generation\" FROM \"epg_imports\" WHERE \"current\" = 1 ORDER BY 1");
    if (db.hasTable("epg_programs")) {
      // UNIQUE on channel_id together with OR IGNORE keeps each id once, in order of first
      // appearance: a, b, a in an empty table gives a the key 1 and b the key 2.
      db.exec(QStringLiteral(
                  "INSERT OR IGNORE INTO \"epg_channel_ids\" (\"channel_id\") SELECT \"channel_id\" FROM "
                  "\"epg_programs\" WHERE \"generation\" IN (") +
              current + QStringLiteral(") ORDER BY \"id\";"));
      for (const std::int64_t g : db.integers(current)) {
        db.exec(QString::fromLatin1(kV10GenerationTable).arg(g));
        // There is no column list, so the SELECT must follow the column order of
        // kV10GenerationTable. Programme ids are kept, and the join loses no row because the
        // insert above has entered every channel id of the current generations.
        db.exec(
            QStringLiteral(
                "INSERT INTO \"%1\" SELECT p.\"id\", k.\"id\", p.\"start\", p.\"stop\", p.\"title\", "
                "p.\"sub_title\", p.\"description\", p.\"category\" FROM \"epg_programs\" AS p JOIN "
                "\"epg_channel_ids\" AS k ON k.\"channel_id\" = p.\"channel_id\" WHERE p.\"generation\" = %2 "
                "ORDER BY p.\"id\";")
                .arg(epgGenerationTable(g))
                .arg(g));
        // Made after the rows are in, so the index is built once instead of being updated for each
        // row.
        db.exec(createEpgGenerationIndexSql(g));
      }
      db.exec(QStringLiteral("DELETE FROM \"epg_imports\" WHERE \"current\" = 0;"));
      // The name must be free before the view is made: SQLite refuses DROP VIEW and CREATE VIEW
      // while a table has it.
      db.exec(QStringLiteral("DROP TABLE \"epg_programs\";"));
    }
    // Stands outside the table check, so a database without the old table gets the view too.
    db.exec(v10ProgramsViewSql(db.integers(current)));
  }
  // Two programs that seeded the catalogue at once left rows with the same
  // catalogue id. The latest row of each id stays: it is the one the
  // library showed, so it holds what the user switched. It keeps its own
  // channels; one that has none takes those of the duplicate refreshed last.
  if (step(11)) {
    // Pairs each surplus row with the one that stays: sources 3, 7 and 9 with one catalogue id
    // give (3, 9) and (7, 9). Rows without a catalogue id and those with 'user-adult' are not
    // folded, however many there are. The text is run afresh wherever it is embedded, so sources
    // must keep these rows until the last use.
    const QString duplicates = QStringLiteral(
        "SELECT s.\"id\" AS \"id\", k.\"keep\" AS \"keep\" FROM \"sources\" AS s JOIN (SELECT "
        "\"catalog_id\", MAX(\"id\") AS \"keep\" FROM \"sources\" WHERE \"catalog_id\" IS NOT NULL AND "
        "\"catalog_id\" <> 'user-adult' GROUP BY \"catalog_id\" HAVING COUNT(*) > 1) AS k ON "
        "k.\"catalog_id\" = s.\"catalog_id\" WHERE s.\"id\" <> k.\"keep\"");
    // Picks a donor for each kept row that has no channels. If 9 has none while 3 and 7 have some
    // and 7 was refreshed later, the pair is (9, 7). Rows never refreshed come last, and ties go
    // to the higher id. The donor is NULL if no duplicate has channels.
    const QString donors =
        QStringLiteral("SELECT d.\"keep\" AS \"keep\", (SELECT f.\"id\" FROM (") + duplicates +
        QStringLiteral(
            ") AS f JOIN \"sources\" AS s ON s.\"id\" = f.\"id\" WHERE f.\"keep\" = d.\"keep\" AND "
            "EXISTS (SELECT 1 FROM \"channels\" WHERE \"source_id\" = f.\"id\") ORDER BY "
            "s.\"last_refreshed\" DESC NULLS LAST, s.\"id\" DESC LIMIT 1) AS \"donor\" FROM (SELECT "
            "DISTINCT \"keep\" FROM (") +
        duplicates +
        QStringLiteral(
            ")) AS d WHERE NOT EXISTS (SELECT 1 FROM \"channels\" WHERE \"source_id\" = d.\"keep\")");
    // The pairs are put down in a table before anything changes: once the channels have moved, the
    // kept row has some and the query would no longer find it.
    db.exec(QStringLiteral("CREATE TEMP TABLE \"folded_donors\" AS SELECT * FROM (") + donors +
            QStringLiteral(") WHERE \"donor\" IS NOT NULL;"));
    // The refresh state moves with the channels it describes, while name, address and the enabled
    // switch stay those of the kept row. Both updates need the temporary table, so it is dropped
    // last.
    db.exec(QStringLiteral(
        "UPDATE \"sources\" SET \"last_refreshed\" = d.\"last_refreshed\", \"channel_count\" = "
        "d.\"channel_count\", \"epg_urls\" = d.\"epg_urls\", \"last_error\" = d.\"last_error\" FROM "
        "\"folded_donors\" AS f JOIN \"sources\" AS d ON d.\"id\" = f.\"donor\" WHERE "
        "\"sources\".\"id\" = f.\"keep\";"
        "UPDATE \"channels\" SET \"source_id\" = (SELECT \"keep\" FROM \"folded_donors\" WHERE "
        "\"donor\" = \"channels\".\"source_id\") WHERE \"source_id\" IN (SELECT \"donor\" FROM "
        "\"folded_donors\");"
        "DROP TABLE \"folded_donors\";"));
    // Removes the channels still on duplicates without relying on ON DELETE CASCADE, which SQLite
    // follows only with foreign keys switched on. It must run before the sources go, since the
    // duplicates are found through them.
    db.exec(QStringLiteral("DELETE FROM \"channels\" WHERE \"source_id\" IN (SELECT \"id\" FROM (") +
            duplicates + QStringLiteral("));"));
    db.exec(QStringLiteral("DELETE FROM \"sources\" WHERE \"id\" IN (SELECT \"id\" FROM (") + duplicates +
            QStringLiteral("));"));
    // Comes after the deletes, so it covers only the rows that remain.
    db.exec(indexIfMissing(kSourcesCatalogIndex));
  }
}

}  // namespace solvane::schema

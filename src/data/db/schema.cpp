#include "data/db/schema.h"

#include <cstring>
#include <stdexcept>

namespace solvane::schema {

namespace {

constexpr const char *kNow = "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";
constexpr const char *kAutoKey = "PRIMARY KEY AUTOINCREMENT";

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
       kEpgPrograms},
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
  };
}

QString columnSql(const ColumnDef &c) {
  QString s = QStringLiteral("\"%1\" %2 %3")
                  .arg(QLatin1String(c.name), QLatin1String(c.type),
                       c.nullable ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
  if (c.defaultValue) s += QStringLiteral(" DEFAULT ") + QLatin1String(c.defaultValue);
  if (c.constraint) s += QLatin1Char(' ') + QLatin1String(c.constraint);
  return s;
}

}  // namespace

const std::vector<TableDef> &tables() {
  static const std::vector<TableDef> all = makeTables();
  return all;
}

const TableDef &table(const char *name) {
  for (const TableDef &t : tables())
    if (std::strcmp(t.name, name) == 0) return t;
  throw std::logic_error(std::string("unknown table ") + name);
}

const ColumnDef &column(const char *tableName, const char *columnName) {
  for (const ColumnDef &c : table(tableName).columns)
    if (std::strcmp(c.name, columnName) == 0) return c;
  throw std::logic_error(std::string("unknown column ") + columnName);
}

QString createTableSql(const TableDef &t) {
  QStringList cols;
  for (const ColumnDef &c : t.columns) cols << columnSql(c);
  QString s = QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (").arg(QLatin1String(t.name)) +
              cols.join(QStringLiteral(", "));
  if (t.primaryKeyClause)
    s += QStringLiteral(", PRIMARY KEY (\"%1\")").arg(QLatin1String(t.primaryKeyClause));
  return s + QStringLiteral(");");
}

QString addColumnSql(const char *tableName, const char *columnName) {
  return QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2;")
      .arg(QLatin1String(tableName), columnSql(column(tableName, columnName)));
}

QStringList creationStatements() {
  QStringList out;
  for (const TableDef &t : tables()) out << createTableSql(t);
  out << QLatin1String(kChannelsSourceIndex) << QLatin1String(kEpgProgramsGenerationChannelStartIndex);
  return out;
}

namespace {

// An index of an earlier version, made only where it is missing.
QString indexIfMissing(const char *statement) {
  QString s = QLatin1String(statement);
  return s.replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
}

void addColumnIfMissing(Migration &db, const char *tableName, const char *columnName) {
  if (!db.hasColumn(tableName, columnName)) db.exec(addColumnSql(tableName, columnName));
}

}  // namespace

void upgrade(int from, Migration &db) {
  if (from < 2) addColumnIfMissing(db, "sources", "catalog_id");
  if (from < 3) db.exec(createTableSql(table("stream_health")));
  if (from < 4) {
    for (const char *t : {"epg_channels", "epg_programs", "epg_matches", "reminders"})
      db.exec(createTableSql(table(t)));
    db.exec(indexIfMissing(kEpgProgramsChannelStartIndex));
    db.exec(indexIfMissing(kEpgProgramsStopIndex));
  }
  if (from < 5) {
    db.exec(createTableSql(table("favorites")));
    db.exec(createTableSql(table("watch_history")));
  }
  if (from < 6)
    for (const char *c : {"catchup_type", "catchup_days", "catchup_source"})
      addColumnIfMissing(db, "channels", c);
  if (from < 7) {
    // Each address's stored rows become its current generation, once: where
    // the import table exists they are generations already.
    addColumnIfMissing(db, "epg_programs", "generation");
    if (!db.hasTable("epg_imports")) {
      db.exec(createTableSql(table("epg_imports")));
      db.exec(QStringLiteral(
          "INSERT INTO epg_imports (source_url, current) SELECT DISTINCT source_url, 1 FROM epg_programs;"));
      db.exec(QStringLiteral(
          "UPDATE epg_programs SET generation = (SELECT i.generation FROM epg_imports i WHERE i.source_url = "
          "epg_programs.source_url);"));
    }
    db.exec(indexIfMissing(kEpgProgramsGenerationIndex));
  }
  // One index keyed by generation first replaces the three: an import then
  // writes a key range of its own and a drop removes one.
  if (from < 8) {
    db.exec(QStringLiteral("DROP INDEX IF EXISTS epg_programs_channel_start;"));
    db.exec(QStringLiteral("DROP INDEX IF EXISTS epg_programs_stop;"));
    db.exec(QStringLiteral("DROP INDEX IF EXISTS epg_programs_generation;"));
    db.exec(indexIfMissing(kEpgProgramsGenerationChannelStartIndex));
  }
  if (from < 9) db.exec(createTableSql(table("pending_settings")));
}

}  // namespace solvane::schema

#pragma once

// The schema at version 11: table descriptions, the statements that create
// them, and the upgrade steps from every earlier version.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace solvane::schema {

inline constexpr int kVersion = 11;

// One bit per table, for change announcements.
enum TableBit : std::uint32_t {
  kFavorites = 1u << 0,
  kWatchHistory = 1u << 1,
  kSources = 1u << 2,
  kChannels = 1u << 3,
  kStreamHealth = 1u << 4,
  kEpgChannels = 1u << 5,
  kEpgPrograms = 1u << 6,
  kEpgMatches = 1u << 7,
  kReminders = 1u << 8,
  kEpgImports = 1u << 9,
  kPendingSettings = 1u << 10,
  kEpgChannelIds = 1u << 11,
};

struct ColumnDef {
  const char *name;
  const char *type;  // "TEXT" or "INTEGER"
  bool nullable;
  const char *defaultValue;  // text after DEFAULT, or nullptr
  const char *constraint;    // text after the default, or nullptr
};

struct TableDef {
  const char *name;
  std::vector<ColumnDef> columns;
  const char *primaryKeyClause;  // key column for a table clause, or nullptr
  TableBit bit;
  // Created as a view over other tables; the columns are those of the
  // table that earlier versions had under the name (the view's are
  // declared in epg_program_columns.h).
  bool view = false;
};

// The twelve tables in creation order (one of them a view).
const std::vector<TableDef> &tables();
const TableDef &table(const char *name);
const ColumnDef &column(const char *table, const char *column);

QString createTableSql(const TableDef &t);
QString addColumnSql(const char *table, const char *column);

// The index statements, executed exactly as written.
inline constexpr const char *kChannelsSourceIndex = "CREATE INDEX channels_source ON channels (source_id)";
// One row per catalogue id (the built-in lists and the hidden replacement
// source); the adult section's sources all share theirs.
inline constexpr const char *kSourcesCatalogIndex =
    "CREATE UNIQUE INDEX sources_catalog_id ON sources (catalog_id) WHERE catalog_id IS NOT NULL AND "
    "catalog_id <> 'user-adult'";
// Each generation of programmes in a key range of its own: an import writes
// past the stored guide and a drop removes one contiguous range.
inline constexpr const char *kEpgProgramsGenerationChannelStartIndex =
    "CREATE INDEX epg_programs_generation_channel_start ON epg_programs (generation, channel_id, start)";
// Indexes of earlier versions, which upgrades create and then replace.
inline constexpr const char *kEpgProgramsChannelStartIndex =
    "CREATE INDEX epg_programs_channel_start ON epg_programs (channel_id, start)";
inline constexpr const char *kEpgProgramsStopIndex = "CREATE INDEX epg_programs_stop ON epg_programs (stop)";
inline constexpr const char *kEpgProgramsGenerationIndex =
    "CREATE INDEX epg_programs_generation ON epg_programs (generation)";

// Each import of a guide has its programmes in a table of its own, named by
// its generation; channel ids are integer keys into epg_channel_ids.
// epg_programs is a view over the tables of the current generations with
// the columns earlier versions stored.
QString epgGenerationTable(std::int64_t generation);
QString createEpgGenerationSql(std::int64_t generation);
// Made with an import's table: a guide lists a channel's programmes in time
// order and the channels one after another, and keys follow the order
// channels first came in, so an import appends to its index.
// `unique` for an import's table: a channel and start repeated in a guide
// is then written once, as it first came.
QString createEpgGenerationIndexSql(std::int64_t generation, bool unique = false);
QString dropEpgGenerationSql(std::int64_t generation);
// Drops and creates the view over these generations' tables.
QString epgProgramsViewSql(const std::vector<std::int64_t> &currentGenerations);

// Statements of the creation step (tables, then indexes).
QStringList creationStatements();
// What an upgrade asks of the database it runs on.
class Migration {
 public:
  virtual ~Migration() = default;
  // A table, not a view.
  [[nodiscard]] virtual bool hasTable(const char *table) = 0;
  [[nodiscard]] virtual bool hasColumn(const char *table, const char *column) = 0;
  virtual void exec(const QString &sql) = 0;
  // The first column of each row of a query.
  [[nodiscard]] virtual std::vector<std::int64_t> integers(const QString &sql) = 0;
};

// Runs the upgrade steps after `fromVersion` (1 to kVersion - 1) up to
// `toVersion`. A step whose change the database already has (an older
// program wrote an older version back) leaves it and its rows as they are.
void upgrade(int fromVersion, Migration &db, int toVersion = kVersion);

}  // namespace solvane::schema

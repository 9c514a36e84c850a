#pragma once

// The schema at version 8: table descriptions, the statements that create
// them, and the upgrade steps from every earlier version.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace solvane::schema {

inline constexpr int kVersion = 8;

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
};

// The ten tables in creation order.
const std::vector<TableDef> &tables();
const TableDef &table(const char *name);
const ColumnDef &column(const char *table, const char *column);

QString createTableSql(const TableDef &t);
QString addColumnSql(const char *table, const char *column);

// The index statements, executed exactly as written.
inline constexpr const char *kChannelsSourceIndex = "CREATE INDEX channels_source ON channels (source_id)";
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

// Statements of the creation step (tables, then indexes).
QStringList creationStatements();
// Statements of the upgrade from `fromVersion` (1 to 7; a higher version
// gives none).
QStringList upgradeStatements(int fromVersion);

}  // namespace solvane::schema

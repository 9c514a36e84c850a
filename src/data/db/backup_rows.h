#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace solvane {

// What a backup restore merges into the database, texts in UTF-8.
struct BackupRows {
  struct NewSource {
    std::string name;
    std::string url;
    bool enabled = true;
    std::int64_t refreshHours = 24;
    bool operator==(const NewSource &) const = default;
  };
  std::vector<NewSource> sources;
  // Added with the adult section's catalogue id; enabled and refreshHours
  // are not used (the database's defaults apply).
  std::vector<NewSource> adultSources;
  // Catalogue id -> enabled, each id once.
  std::vector<std::pair<std::string, bool>> library;
  std::vector<std::pair<std::string, std::string>> favorites;   // channel key, name
  std::vector<std::pair<std::string, std::string>> epgMatches;  // channel key, guide channel id
  bool operator==(const BackupRows &) const = default;
};

}  // namespace solvane

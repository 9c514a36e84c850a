#pragma once

// A disk of a set size for SQLite: a VFS over the default one that counts
// the bytes of every file opened through it, and fails a write that would
// grow them past the budget with SQLITE_FULL, as a full disk does.
// Truncating or deleting a file gives its bytes back. While it lives it is
// the default VFS, so every connection of the process writes to it.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace solvane::test {

class FullDiskVfs {
 public:
  explicit FullDiskVfs(std::int64_t budget = std::numeric_limits<std::int64_t>::max());
  ~FullDiskVfs();
  FullDiskVfs(const FullDiskVfs &) = delete;
  FullDiskVfs &operator=(const FullDiskVfs &) = delete;

  void setBudget(std::int64_t bytes);
  // Files written by other means that take from the budget too while they
  // exist (`path` up to `prefix`, with any ending).
  void countFiles(std::string prefix);
  // Bytes of the files written through it (as they were when first opened,
  // then as written, truncated and deleted).
  [[nodiscard]] std::int64_t used() const;
  [[nodiscard]] std::int64_t freeBytes() const;
  // Writes that failed for lack of room.
  [[nodiscard]] int refusedWrites() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace solvane::test

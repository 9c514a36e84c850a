#pragma once

// A downloaded file held open from its check to its start, so what was
// checked is what runs. On Windows nobody may write, rename or delete the
// file while it is held (it is opened without write or delete sharing); on
// other systems the file lives in a folder private to the user. No Qt here:
// the Windows build of this file is cross-compiled and tested on its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace solvane {

class PinnedFile {
 public:
  // The regular file at `utf8Path`, or null when it cannot be opened.
  [[nodiscard]] static std::unique_ptr<PinnedFile> open(const std::string &utf8Path);
  ~PinnedFile();
  PinnedFile(const PinnedFile &) = delete;
  PinnedFile &operator=(const PinnedFile &) = delete;

  // Reads the next bytes: how many were read, 0 at the end, -1 on failure.
  std::int64_t read(char *buffer, std::size_t size);

 private:
  explicit PinnedFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

}  // namespace solvane

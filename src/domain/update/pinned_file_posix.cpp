/*
 * Holds a regular file by its descriptor, which the destructor closes.
 */
#include "domain/update/pinned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace solvane {

std::unique_ptr<PinnedFile> PinnedFile::open(const std::string &utf8Path) {
  // O_NOFOLLOW refuses a symbolic link as the last path component; O_CLOEXEC keeps the descriptor
  // out of programs started later.
  const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Asks the open descriptor, not the path, so the answer concerns the very file held.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<PinnedFile>(new PinnedFile(fd));
}

PinnedFile::~PinnedFile() { ::close(static_cast<int>(handle_)); }

std::int64_t PinnedFile::read(char *buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return n;
    // A signal that interrupts the read is no failure; the loop tries again.
    if (errno != EINTR) return -1;
  }
}

}  // namespace solvane

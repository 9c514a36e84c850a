/*
 * Converts the path to UTF-16, opens the file without write or delete sharing and keeps the handle
 * until destruction, which ends the hold.
 */
#include "domain/update/pinned_file.h"

#include <windows.h>

#include <climits>

namespace solvane {

std::unique_ptr<PinnedFile> PinnedFile::open(const std::string &utf8Path) {
  // The conversion takes its length as an int.
  if (utf8Path.size() > INT_MAX) return nullptr;
  const int length = static_cast<int>(utf8Path.size());
  // The first call only measures. An empty path or invalid UTF-8 gives 0 and so null.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(), length, nullptr, 0);
  if (units <= 0) return nullptr;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(), length, wide.data(), units) !=
      units) {
    return nullptr;
  }
  // Read sharing only: the installer's own start may read it, nobody may
  // write, rename or delete it while we hold it.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // A path can also open a device or a pipe; only disk files are accepted.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return nullptr;
  }
  return std::unique_ptr<PinnedFile>(new PinnedFile(reinterpret_cast<std::intptr_t>(file)));
}

PinnedFile::~PinnedFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::int64_t PinnedFile::read(char *buffer, std::size_t size) {
  // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a larger buffer is filled by
  // further calls.
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with 0 bytes, which is returned as the end mark.
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) return -1;
  return got;
}

}  // namespace solvane

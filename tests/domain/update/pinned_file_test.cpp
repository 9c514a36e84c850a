// The held installer: readable by us, and on Windows not writable, movable or
// removable by anyone while it is held. Built natively and with MinGW-w64.
#include "domain/update/pinned_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace solvane {
namespace {

std::string readAll(PinnedFile &file) {
  std::string out;
  char buffer[7];
  for (std::int64_t n; (n = file.read(buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

TEST(PinnedFile, ReadsTheFileItHolds) {
  const auto folder = std::filesystem::temp_directory_path() / "solvane-pinned-test";
  std::filesystem::create_directories(folder);
  const auto path = folder / "Solvane-1.6.0-Setup.exe";
  std::ofstream(path, std::ios::binary) << "MZ the installer";
  {
    auto pinned = PinnedFile::open(path.string());
    ASSERT_TRUE(pinned);
    EXPECT_EQ(readAll(*pinned), "MZ the installer");
#ifdef _WIN32
    // Nobody can replace, move or delete it while it is held.
    HANDLE writer = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(MoveFileExW(path.wstring().c_str(), (folder / "other.exe").wstring().c_str(),
                             MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(DeleteFileW(path.wstring().c_str()));
    // Reading stays possible (the installer's own start reads it).
    HANDLE reader = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
#endif
  }
  EXPECT_FALSE(PinnedFile::open((folder / "missing.exe").string()));
  EXPECT_FALSE(PinnedFile::open(folder.string())) << "a folder is no installer";
#ifndef _WIN32
  std::filesystem::create_symlink(path, folder / "link.exe");
  EXPECT_FALSE(PinnedFile::open((folder / "link.exe").string())) << "a link is not followed";
#endif
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace solvane

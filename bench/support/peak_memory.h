#pragma once

// Resident-set figures of this process from /proc (Linux), for benchmarks
// that report the memory a step takes.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace solvane::bench {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status in KiB; 0 when absent.
inline std::int64_t statusKb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
  }
  return 0;
}

// Starts a new peak of the resident set, so "VmHWM:" measures from here.
inline void resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

}  // namespace solvane::bench

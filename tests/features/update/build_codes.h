#pragma once

// Manifests in tests name their build codes by their place next to this
// build's: THIS, NEXT (one newer) and NEWER (three newer), so a version bump
// changes no test.

#include "domain/update/update_manifest.h"

#include <string>

namespace solvane::test {

inline constexpr int kNextBuild = kBuildCode + 1;
inline constexpr int kNewerBuild = kBuildCode + 3;

inline std::string withBuildCodes(std::string text) {
  for (const auto &[word, code] :
       {std::pair<std::string, int>{"NEWER", kNewerBuild}, {"NEXT", kNextBuild}, {"THIS", kBuildCode}}) {
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at))
      text.replace(at, word.size(), std::to_string(code));
  }
  return text;
}

}  // namespace solvane::test

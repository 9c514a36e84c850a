#pragma once

#include <QtGlobal>

namespace solvane::test {

// Before the application object: tests, benchmarks and the screenshot tools
// reach no outside address. The maker's update address and the public
// playlists of the replacement search go to a closed local port unless the
// caller named its own.
inline void keepTrafficLocal() {
  if (qEnvironmentVariableIsEmpty("SOLVANE_UPDATE_MANIFEST_URL"))
    qputenv("SOLVANE_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/latest.json");
  if (qEnvironmentVariableIsEmpty("SOLVANE_PUBLIC_PLAYLISTS"))
    qputenv("SOLVANE_PUBLIC_PLAYLISTS", "http://127.0.0.1:9/index.m3u");
}

}  // namespace solvane::test

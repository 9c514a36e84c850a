#pragma once

namespace solvane {

// The application version, written in the log's start line and shown in the settings.
inline constexpr char kAppVersion[] = SOLVANE_VERSION;

}  // namespace solvane

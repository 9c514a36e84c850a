#pragma once

// The preference keys by name, prefkeys::k<name>, from the setting table
// (setting_table.h), where each key's kind, default and backup rule stand.

#include "domain/settings/setting_table.h"

namespace solvane::prefkeys {

#define SOLVANE_PREFERENCE_KEY(name, key, ...) inline constexpr char k##name[] = key;
SOLVANE_SETTINGS(SOLVANE_PREFERENCE_KEY)
#undef SOLVANE_PREFERENCE_KEY

}  // namespace solvane::prefkeys

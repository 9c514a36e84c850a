#pragma once

// The three injected roots of the provider graph. The program start replaces
// their bodies with the one database, the loaded preference store and the
// device's TV answer; without that, reading the first two fails.

#include "domain/providers/provider.h"

#include <memory>

namespace solvane {

class AppDatabase;
class PreferenceStore;

// Fails with UnimplementedError "databaseProvider must be overridden".
extern const Provider<std::shared_ptr<AppDatabase>> databaseProvider;
// Fails with UnimplementedError "prefsProvider must be overridden".
extern const Provider<std::shared_ptr<PreferenceStore>> prefsProvider;
// Whether the device is a television; false unless injected.
extern const Provider<bool> deviceIsTvProvider;

}  // namespace solvane

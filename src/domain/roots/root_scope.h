#pragma once

#include "domain/providers/provider.h"

#include <memory>

namespace solvane {

class AppDatabase;
class PreferenceStore;

// The program's provider scope: the three injected roots, in the order
// databaseProvider, prefsProvider, deviceIsTvProvider. It becomes
// ProviderScope::root() and is meant to live until the process ends.
[[nodiscard]] std::unique_ptr<ProviderScope> createRootScope(std::shared_ptr<AppDatabase> database,
                                                             std::shared_ptr<PreferenceStore> prefs,
                                                             bool deviceIsTv);

}  // namespace solvane

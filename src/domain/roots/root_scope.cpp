/*
 * Wraps three ready-made values in overrides and makes the resulting scope the program-wide root.
 * The caller holds the only owning pointer, while setRoot() gets a raw one, so dropping the result
 * destroys the scope.
 */
#include "domain/roots/root_scope.h"

#include "domain/roots/roots.h"

namespace solvane {

std::unique_ptr<ProviderScope> createRootScope(std::shared_ptr<AppDatabase> database,
                                               std::shared_ptr<PreferenceStore> prefs, bool deviceIsTv) {
  auto scope = std::make_unique<ProviderScope>(std::vector<Override>{
      databaseProvider.overrideWithValue(std::move(database)),
      prefsProvider.overrideWithValue(std::move(prefs)),
      deviceIsTvProvider.overrideWithValue(deviceIsTv),
  });
  ProviderScope::setRoot(scope.get());
  return scope;
}

}  // namespace solvane

/*
 * Builds the one provider scope the tests share and installs it as the root.
 */
#include "test_scope.h"

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"

namespace solvane::test {

TestRootScope &TestRootScope::instance() {
  // Never deleted, so the scope outlives whatever still points to it at exit.
  static auto *root = new TestRootScope;
  return *root;
}

TestRootScope::TestRootScope() {
  scope_ = std::make_unique<ProviderScope>(std::vector<Override>{
      prefsProvider.overrideWithValue(PreferenceStore::load(dir_.filePath("preferences.json"))),
      deviceIsTvProvider.overrideWithValue(false),
  });
  ProviderScope::setRoot(scope_.get());
}

void TestRootScope::setLanguage(const QString &code) {
  (void)scope_->notifier(localeProvider).set(code);
  // Makes the change reach its dependents before the caller goes on.
  scope_->flush();
}

}  // namespace solvane::test

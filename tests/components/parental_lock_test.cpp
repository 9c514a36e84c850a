/*
 * Checks that the parental lock lets the user go on when no PIN is stored, and stays locked when
 * the store behind it throws. Each case builds its own root scope and lock, asks for the PIN
 * through a JavaScript callback, and the log is read after both.
 */
#include "components/parental_lock.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QFile>
#include <QJSEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>

namespace solvane {
namespace {

// What askPin yields, read through the task's then() as QML reads it.
std::optional<bool> askPinAnswer(ParentalLock &lock) {
  QJSEngine engine;
  // The script's function and this variable refer to the same array, so a push from JavaScript
  // shows here as a length above 0. If no answer comes in time the result is nullopt, which equals
  // neither true nor false and fails the caller's comparison.
  QJSValue answer = engine.newArray(0);
  engine.globalObject().setProperty(QStringLiteral("answer"), answer);
  QCoro::QmlTask task = lock.askPin(nullptr);
  task.then(engine.evaluate(QStringLiteral("(function (ok) { answer.push(ok); })")));
  if (!test::waitUntil([&] { return answer.property(QStringLiteral("length")).toInt() > 0; }))
    return std::nullopt;
  return answer.property(0).toBool();
}

// The lock of a store that reads, and of one that cannot be read: the
// second stays locked and says why in the log.
TEST(ParentalLock, FailsClosedWhenTheLockCannotBeRead) {
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  AppLog::resetForTesting();
  const std::shared_ptr<PreferenceStore> store =
      PreferenceStore::load(home.file(QStringLiteral("prefs.json")));
  struct Case {
    const char *what;
    std::function<std::shared_ptr<PreferenceStore>()> prefs;
    bool hasPin;
    bool mayGoOn;
  } cases[] = {
      {"readable, no PIN", [&] { return store; }, false, true},
      {"unreadable",
       []() -> std::shared_ptr<PreferenceStore> { throw PreferenceStoreError(u"no folder"_qs); }, true,
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The override is a function, so the store's exception is thrown when the provider is read and
    // not while the scope is being built.
    ProviderScope scope({prefsProvider.overrideWith([&c](Ref &) { return c.prefs(); })});
    ProviderScope::setRoot(&scope);
    {
      ParentalLock lock;
      EXPECT_EQ(lock.hasPin(), c.hasPin);
      EXPECT_EQ(askPinAnswer(lock), c.mayGoOn);
    }
    ProviderScope::setRoot(nullptr);
  }
  QFile log(*test::await(AppLog::file()));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("reading the parental lock: no folder"));
  paths::overrideAppSupportDir({});
}

}  // namespace
}  // namespace solvane

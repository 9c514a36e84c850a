/*
 * Runs the channel lock action against a real preference store in a temporary folder, with
 * scripted PIN answers standing in for the dialogs. Each act() call reads the parental state anew,
 * so a sequence of calls on one key alternates between locking and unlocking. The tests compare
 * the returned outcome, the stored list of locked channels and the number of dialogs shown.
 */
#include "domain/parental/channel_actions.h"

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/fake_pin_dialogs.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <QDir>

#include <gtest/gtest.h>

namespace solvane {
namespace {

class LockAction : public ::testing::Test {
 protected:
  LockAction() {
    QDir().mkpath(dir_.file(QStringLiteral("prefs")));
    store_ = PreferenceStore::load(dir_.file(QStringLiteral("prefs/preferences.json")));
    scope_ = std::make_unique<ProviderScope>(std::vector<Override>{prefsProvider.overrideWithValue(store_)});
  }
  ParentalController &parental() { return scope_->notifier(parentalProvider); }
  void run(QCoro::Task<void> t) { test::await(std::move(t)); }
  // The action as the sheet starts it, from the state its row showed.
  LockOutcome act(const QString &key) {
    const auto state = scope_->read(parentalProvider);
    return test::await(
        runChannelLockAction(*scope_, dialogs_, key, state->hasPin, state->lockedChannels.contains(key)));
  }
  QStringList locked() { return scope_->read(parentalProvider)->lockedChannels; }

  // Members die in reverse order: the scope goes before the store, and the folder that holds the
  // preference file goes last.
  test::TempDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  std::unique_ptr<ProviderScope> scope_;
  std::shared_ptr<test::FakePinDialogs> dialogs_ = std::make_shared<test::FakePinDialogs>();
};

TEST_F(LockAction, WithoutPinNothingChanges) {
  run(parental().setChannelLocked("kan11.il", true));  // stored before the PIN was removed
  EXPECT_EQ(act("kan11.il"), LockOutcome::needPin);
  EXPECT_EQ(act("other"), LockOutcome::needPin);
  EXPECT_EQ(locked(), QStringList{"kan11.il"});
  EXPECT_EQ(dialogs_->shown, 0);
}

TEST_F(LockAction, LockAtOnceUnlockAfterPin) {
  run(parental().setPin("1234"));
  run(parental().setGroupLocked("News", true));

  // Locked only through its group: the row offers "Lock channel", no PIN asked.
  EXPECT_EQ(act("news1"), LockOutcome::locked);
  EXPECT_EQ(locked(), QStringList{"news1"});
  EXPECT_EQ(dialogs_->shown, 0);

  // The single wrong answer uses up the script, which ends the dialog as a refusal. The next
  // script holds a wrong and a right answer within one dialog, so the count reaches 2, not 3.
  dialogs_->attempts = {"0000"};
  EXPECT_EQ(act("news1"), LockOutcome::refused);
  EXPECT_EQ(locked(), QStringList{"news1"});

  dialogs_->attempts = {"1111", "1234"};
  EXPECT_EQ(act("news1"), LockOutcome::unlocked);
  EXPECT_TRUE(locked().isEmpty());
  EXPECT_EQ(dialogs_->shown, 2);

  // Inside the unlock window no dialog is shown.
  EXPECT_EQ(act("news1"), LockOutcome::locked);
  EXPECT_EQ(act("news1"), LockOutcome::unlocked);
  EXPECT_EQ(dialogs_->shown, 2);
  store_->waitForWrites();
}

}  // namespace
}  // namespace solvane

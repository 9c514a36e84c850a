/*
 * Checks PIN hashing, PIN field input and the parental controller's locks, unlock window and
 * storage. The fixture joins a controller to a preference file through a provider scope and gives
 * it a clock that moves when a test assigns to it. Calling open() again drops the scope and loads
 * the file anew, which separates what was stored from what lived in memory. Failure tests need
 * breakStore() first, then repairStore() and open() in that order to see what the disk kept.
 */
#include "domain/parental/parental.h"

#include "domain/channels/channel_test_data.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"
#include "support/fake_pin_dialogs.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using testdata::channelOfRows;

QString key(const char *k) { return QString::fromLatin1(k); }

// The PIN and the salt go into the hash exactly as given: the cases include an empty salt, a PIN
// with a space in it and a salt outside ASCII, which pins the text encoding to UTF-8. A change of
// any of these would make stored digests unusable.
TEST(HashPin, MatchesSha256OfSaltColonPin) {
  struct Case {
    const char *pin;
    const char *salt;
    const char *digest;
  };
  const Case cases[] = {
      {"1234",
       "AAAAAAAAAAAAAAAAAAAAAA==", "e956ad67d5622790844ee21067246de1e5701cd87aa800e270af48fc3002c276"},
      {"0000",
       "q-_Zx9aB3cD4eF5gH6iJ7w==", "fb5f2eb8dd824d4ec845c7e474b4f2ccf0f5a7ef280be54f6a72de2bfb8919ce"},
      {"123", "", "a3d1f6e674ae1ed16ff030f1f2bb897a2ba6bdee370c1a06e8629247911e80ca"},
      {"12 4", "salt", "e2930512384bea1c7c49515c02f1c375c1b7bb2fe869bf2fd521904627fbb6b2"},
      {"9876", "s\u00e9l", "8ec6c4fdff3fed48d704d327fd1215d8ca3a6c838ce0140b718821eca9700f5e"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hashPin(QString::fromUtf8(c.pin), QString::fromUtf8(c.salt)), QString::fromLatin1(c.digest))
        << c.pin << " / " << c.salt;
  }
}

TEST(PinField, KeepsAtMostFourDigits) {
  const std::pair<const char *, const char *> cases[] = {
      {"", ""}, {"12a3", "123"}, {"123456", "1234"}, {" 9-8.7 6", "9876"}, {"abc", ""}};
  for (const auto &[in, out] : cases)
    EXPECT_EQ(pinFieldText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// Equality is not enough: "123" twice is too short, and "12a4" twice has the right length but
// holds a letter.
TEST(PinField, NewPinNeedsFourEqualDigits) {
  struct Case {
    const char *first;
    const char *second;
    bool ok;
  };
  const Case cases[] = {{"1", "1", false},     {"1234", "1234", true}, {"1234", "1235", false},
                        {"123", "123", false}, {"", "", false},        {"12a4", "12a4", false}};
  for (const Case &c : cases) {
    EXPECT_EQ(newPinAccepted(QString::fromLatin1(c.first), QString::fromLatin1(c.second)), c.ok) << c.first;
  }
}

// A controller over a preference file in a temporary folder, with a clock the test sets.
class Parental : public ::testing::Test {
 protected:
  Parental() {
    QDir().mkpath(dir_.file(QStringLiteral("prefs")));
    open();
  }
  QString path() const { return dir_.file(QStringLiteral("prefs/preferences.json")); }
  // The old scope goes first, so that no controller is left on the old store when the file is read
  // again. The inner lambda captures the fixture and not a time, so assigning to now_ takes effect
  // at the controller's next look at the clock, with no rebuild.
  void open() {
    scope_.reset();
    store_ = PreferenceStore::load(path());
    scope_ = std::make_unique<ProviderScope>(
        std::vector<Override>{prefsProvider.overrideWithValue(store_), parentalProvider.overrideWith([this] {
                                return std::make_unique<ParentalController>([this] { return now_; });
                              })});
  }
  ParentalController &controller() { return scope_->notifier(parentalProvider); }
  std::shared_ptr<const ParentalState> state() { return scope_->read(parentalProvider); }
  // For tasks that must succeed: an exception becomes a test failure here and does not escape into
  // the test body.
  void run(QCoro::Task<void> task) { EXPECT_FALSE(fails(std::move(task))); }
  // Whether the task ended with a failure.
  static bool fails(QCoro::Task<void> task) {
    try {
      test::await(std::move(task));
    } catch (...) {
      return true;
    }
    return false;
  }
  // Writes of the store fail while the folder of its file is replaced by a plain file.
  void breakStore() {
    // Writes still under way must reach the file before its folder is moved, or they would fail
    // too and the kept file would lack the state that the test set up.
    store_->waitForWrites();
    ASSERT_TRUE(QDir().rename(dir_.file(QStringLiteral("prefs")), dir_.file(QStringLiteral("aside"))));
    // With a plain file under the folder's name, no path below that name can be opened or created.
    // The real preference file waits untouched in "aside".
    QFile blocker(dir_.file(QStringLiteral("prefs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // Undoes breakStore(): the blocking file has to go before the folder can take its name back. The
  // wait lets failing writes finish while the blocker is still in place.
  void repairStore() {
    store_->waitForWrites();
    ASSERT_TRUE(QFile::remove(dir_.file(QStringLiteral("prefs"))));
    ASSERT_TRUE(QDir().rename(dir_.file(QStringLiteral("aside")), dir_.file(QStringLiteral("prefs"))));
  }

  test::TempDir dir_;
  QDateTime now_ = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0));
  std::shared_ptr<PreferenceStore> store_;
  std::unique_ptr<ProviderScope> scope_;
};

TEST_F(Parental, SetPinStoresSaltAndDigestNeverThePin) {
  EXPECT_FALSE(state()->hasPin);
  EXPECT_FALSE(controller().check(QStringLiteral("1234")));
  run(controller().setPin(QStringLiteral("1234")));
  store_->waitForWrites();
  const QString salt = *store_->getString(key(prefkeys::kParentalPinSalt));
  const QString digest = *store_->getString(key(prefkeys::kParentalPinHash));
  // 22 characters and two padding signs are the base64 form of 16 bytes: 128 bits at 6 bits each
  // need 22 characters. The set with "-" and "_" is the URL-safe one.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{22}==$")).match(salt).hasMatch())
      << salt.toStdString();
  EXPECT_EQ(digest, hashPin(QStringLiteral("1234"), salt));
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("1234"));

  // Setting the same PIN again draws a new salt, so the digest differs as well although the PIN
  // does not.
  run(controller().setPin(QStringLiteral("1234")));
  EXPECT_NE(*store_->getString(key(prefkeys::kParentalPinSalt)), salt);
  EXPECT_NE(*store_->getString(key(prefkeys::kParentalPinHash)), digest);

  open();  // a new start reads the PIN from the file
  EXPECT_TRUE(state()->hasPin);
  // The unlock window is not restored from the file: a new start begins locked even if a correct
  // PIN was given shortly before.
  EXPECT_FALSE(state()->unlockedUntil.has_value());
  EXPECT_FALSE(controller().check(QStringLiteral("123")));
  EXPECT_TRUE(controller().check(QStringLiteral("1234")));
}

// A stored digest alone counts as a PIN. The missing salt is read as an empty text, so the
// controller neither rejects the PIN nor treats it as absent.
TEST_F(Parental, DigestWithoutSaltIsTestedWithEmptySalt) {
  (void)store_->setString(key(prefkeys::kParentalPinHash), hashPin(QStringLiteral("4321"), {}));
  store_->waitForWrites();
  open();
  EXPECT_TRUE(controller().check(QStringLiteral("4321")));
}

TEST_F(Parental, UnlockWindowLastsTenMinutesFromEachCorrectPin) {
  run(controller().setPin(QStringLiteral("1234")));
  const MergedChannelPtr channel = channelOfRows({{QStringLiteral("Locked")}});
  run(controller().setChannelLocked(channel->key, true));
  // A copy of the start time, since now_ moves on below and the later window ends are all worked
  // out from this point.
  const QDateTime noon = now_;

  EXPECT_TRUE(state()->isLockedAt(*channel, noon));
  // A wrong PIN leaves the window closed. The right one sets its end to 600 seconds after the
  // clock's time, so second 599 is still open and second 600 is locked.
  EXPECT_FALSE(controller().check(QStringLiteral("9999")));
  EXPECT_FALSE(state()->unlockedUntil.has_value());
  EXPECT_TRUE(controller().check(QStringLiteral("1234")));
  EXPECT_EQ(*state()->unlockedUntil, noon.addSecs(600));
  EXPECT_FALSE(state()->isLockedAt(*channel, noon.addSecs(599)));
  EXPECT_TRUE(state()->isLockedAt(*channel, noon.addSecs(600)));  // strict comparison
  EXPECT_TRUE(state()->isMarked(*channel));                       // the badge stays

  // askPin inside the window grants without a dialog and keeps the window's end.
  test::FakePinDialogs dialogs;
  now_ = noon.addSecs(300);
  EXPECT_TRUE(test::await(askPin(dialogs, *scope_)));
  EXPECT_EQ(dialogs.shown, 0);
  EXPECT_EQ(*state()->unlockedUntil, noon.addSecs(600));

  // A second correct PIN restarts the window; setting the PIN closes it.
  EXPECT_TRUE(controller().check(QStringLiteral("1234")));
  EXPECT_EQ(*state()->unlockedUntil, noon.addSecs(900));
  run(controller().setPin(QStringLiteral("5678")));
  EXPECT_FALSE(state()->unlockedUntil.has_value());
  // The old PIN is refused and the new one accepted inside a single dialog, hence one dialog shown
  // and an empty script. This opens the window again, with its end at noon plus 900 seconds.
  dialogs.attempts = {QStringLiteral("1234"), QStringLiteral("5678")};
  EXPECT_TRUE(test::await(askPin(dialogs, *scope_)));
  EXPECT_EQ(dialogs.shown, 1);
  EXPECT_TRUE(dialogs.attempts.empty());

  // Past the window the dialog shows again; cancelling refuses.
  now_ = now_.addSecs(600);
  dialogs.attempts = {QStringLiteral("000")};
  EXPECT_FALSE(test::await(askPin(dialogs, *scope_)));
  EXPECT_EQ(dialogs.shown, 2);
}

// Locks can be stored without a PIN but have no effect until one exists. This channel is locked
// twice, by its key and by its group. With nothing to protect, askPin grants at once, whereas the
// channel lock action answers needPin in the same situation.
TEST_F(Parental, WithoutPinNothingIsLockedAndAskPinGrants) {
  const MergedChannelPtr channel = channelOfRows({{QStringLiteral("Kids"), QStringLiteral("Cartoons")}});
  run(controller().setChannelLocked(channel->key, true));
  run(controller().setGroupLocked(QStringLiteral("Cartoons"), true));
  EXPECT_FALSE(state()->isLocked(*channel));
  EXPECT_FALSE(state()->isMarked(*channel));
  test::FakePinDialogs dialogs;
  EXPECT_TRUE(test::await(askPin(dialogs, *scope_)));
  EXPECT_EQ(dialogs.shown, 0);

  // Removing the PIN and setting a new one brings the same locks back.
  run(controller().setPin(QStringLiteral("1111")));
  EXPECT_TRUE(state()->isLocked(*channel));
  // Removing the PIN deletes its salt from the store but leaves the lists of locked channels and
  // groups, which is why the second PIN finds them in force again.
  run(controller().removePin());
  EXPECT_FALSE(state()->hasPin);
  EXPECT_FALSE(store_->contains(key(prefkeys::kParentalPinSalt)));
  EXPECT_FALSE(state()->isLocked(*channel));
  run(controller().setPin(QStringLiteral("2222")));
  EXPECT_TRUE(state()->isLocked(*channel));
}

// A channel is locked when its own key or one of its groups is on a list. "Single" is caught by
// the key n:single although its group Sport is free. "Sport;News" is split at the semicolon, so
// the second group is enough. Here, with a PIN set and the window closed, isLocked and isMarked
// agree.
TEST_F(Parental, LocksByKeyAndGroup) {
  run(controller().setPin(QStringLiteral("1234")));
  run(controller().setGroupLocked(QStringLiteral("News"), true));
  run(controller().setGroupLocked(QString(), true));
  run(controller().setChannelLocked(QStringLiteral("n:single"), true));
  struct Case {
    MergedChannelPtr channel;
    bool locked;
  };
  const Case cases[] = {
      {channelOfRows({{QStringLiteral("Single"), QStringLiteral("Sport")}}), true},
      {channelOfRows({{QStringLiteral("A"), QStringLiteral("Sport;News")}}), true},
      {channelOfRows({{QStringLiteral("B"), QStringLiteral("news")}}), false},  // case-sensitive
      {channelOfRows({{QStringLiteral("C"), QStringLiteral("Sport")}}), false},
      {channelOfRows({{QStringLiteral("D")}}), true},  // no groups: the group ""
  };
  for (const Case &c : cases) {
    EXPECT_EQ(state()->isLocked(*c.channel), c.locked) << c.channel->name.toStdString();
    EXPECT_EQ(state()->isMarked(*c.channel), c.locked) << c.channel->name.toStdString();
  }
}

TEST_F(Parental, QuickChangesAllSurviveInInsertionOrder) {
  // Started together: each applies to the result of the one before.
  QCoro::Task<void> a = controller().setGroupLocked(QStringLiteral("A"), true);
  QCoro::Task<void> b = controller().setGroupLocked(QStringLiteral("B"), true);
  QCoro::Task<void> c = controller().setGroupLocked(QStringLiteral("C"), true);
  QCoro::Task<void> unA = controller().setGroupLocked(QStringLiteral("A"), false);
  QCoro::Task<void> again = controller().setGroupLocked(QStringLiteral("B"), true);
  run(std::move(a));
  run(std::move(b));
  run(std::move(c));
  run(std::move(unA));
  run(std::move(again));
  const QStringList expected{QStringLiteral("B"), QStringLiteral("C")};
  EXPECT_EQ(state()->lockedGroups, expected);
  // The same order must come back from the file, so the last write on disk has to be the one that
  // holds the final list.
  open();
  EXPECT_EQ(state()->lockedGroups, expected);
}

// A failed write must leave no trace in memory either: the state still has its PIN, the group list
// stays empty and the store still gives the old salt. A new salt beside the old digest would shut
// out the old PIN as well, so the two have to change together or not at all.
TEST_F(Parental, FailedPinChangeKeepsTheOldPin) {
  run(controller().setPin(QStringLiteral("1234")));
  const QString salt = *store_->getString(key(prefkeys::kParentalPinSalt));
  breakStore();
  EXPECT_TRUE(fails(controller().setPin(QStringLiteral("5678"))));
  EXPECT_TRUE(fails(controller().removePin()));
  EXPECT_TRUE(fails(controller().setGroupLocked(QStringLiteral("G"), true)));
  EXPECT_TRUE(state()->hasPin);
  EXPECT_TRUE(state()->lockedGroups.isEmpty());
  EXPECT_EQ(*store_->getString(key(prefkeys::kParentalPinSalt)), salt);
  EXPECT_FALSE(controller().check(QStringLiteral("5678")));
  EXPECT_TRUE(controller().check(QStringLiteral("1234")));

  repairStore();
  open();  // what reached the disk opens with the old PIN
  EXPECT_TRUE(state()->hasPin);
  EXPECT_FALSE(controller().check(QStringLiteral("5678")));
  EXPECT_TRUE(controller().check(QStringLiteral("1234")));
}

}  // namespace
}  // namespace solvane

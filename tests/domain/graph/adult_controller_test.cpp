/*
 * Checks the age rule and the controller that keeps the adult section closed until that rule is
 * met. The controller stores a passed check in the preferences, while being open lasts only as
 * long as its scope. Each test scope is built over the same preference store, which lets a second
 * scope play the part of a new run.
 */
#include "domain/graph/adult_controller.h"

#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The year difference alone is not enough; month and day count too. For a birth on 29 February
// 2004, 28 February 2022 is 18 years on but still a day early, so the age is reached on 1 March.
TEST(IsAdult, EighteenWholeYearsByCalendarDate) {
  struct Case {
    QDate birth, now;
    bool adult;
  };
  const Case cases[] = {
      {{2006, 5, 10}, {2024, 5, 10}, true},   // the 18th birthday
      {{2006, 5, 11}, {2024, 5, 10}, false},  // one day short
      {{2006, 6, 1}, {2024, 5, 31}, false},   // an earlier month
      {{1970, 1, 1}, {2024, 5, 10}, true},
      {{2004, 2, 29}, {2022, 2, 28}, false},  // no 29 February in the 18th year
      {{2004, 2, 29}, {2022, 3, 1}, true},
      {{2024, 5, 10}, {2024, 5, 10}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isAdult(c.birth, c.now), c.adult)
        << c.birth.toString(Qt::ISODate).toStdString() << " at " << c.now.toString(Qt::ISODate).toStdString();
  }
}

class AdultControllerTest : public ::testing::Test {
 protected:
  std::unique_ptr<ProviderScope> scope() {
    return std::make_unique<ProviderScope>(std::vector<Override>{prefsProvider.overrideWithValue(prefs)});
  }
  // Must stay above prefs, whose initializer asks it for the file path.
  test::TempDir dir;
  std::shared_ptr<PreferenceStore> prefs = PreferenceStore::load(dir.file("preferences.json"));
};

TEST_F(AdultControllerTest, OpensOnlyAfterTheAgeCheckAndLocksKeepingIt) {
  auto s = scope();
  AdultController &adult = s->notifier(adultProvider);
  adult.open();
  EXPECT_EQ(*s->read(adultProvider), (AdultState{false, false}));

  const QDate today = QDate::currentDate();
  // This birth date puts the 18th birthday tomorrow, so the check fails and must store nothing,
  // not even a false value.
  EXPECT_FALSE(test::await(adult.verifyAge(today.addYears(-18).addDays(1))));
  EXPECT_FALSE(prefs->contains("adultAgeVerified"));
  EXPECT_EQ(*s->read(adultProvider), (AdultState{false, false}));

  EXPECT_TRUE(test::await(adult.verifyAge(today.addYears(-18))));
  EXPECT_EQ(prefs->getBool("adultAgeVerified"), true);
  adult.open();
  EXPECT_EQ(*s->read(adultProvider), (AdultState{true, true}));
  adult.lock();
  EXPECT_EQ(*s->read(adultProvider), (AdultState{true, false}));

  // A new run starts closed, with the stored check.
  auto next = scope();
  EXPECT_EQ(*next->read(adultProvider), (AdultState{true, false}));
}

}  // namespace
}  // namespace solvane

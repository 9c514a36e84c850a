// The settings page's rules: option lists and the guide-address check.
#include "domain/settings/settings_page.h"

#include "domain/settings/setting_table.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// A current value that is not among the fixed choices is merged in at its sorted place, so 45
// lands between 30 and 60 and 100 goes after 64. The value 30 is already a choice and must not
// appear twice.
TEST(SettingsPage, ChoicesTakeInTheCurrentValue) {
  struct Case {
    const SettingDef &def;
    int current;
    QList<int> expected;
  } cases[] = {
      {setting::kTimeshiftMinutes, 45, {15, 30, 45, 60, 90}},
      {setting::kTimeshiftMinutes, 30, {15, 30, 60, 90}},
      {setting::kScanConcurrency, 100, {8, 16, 32, 48, 64, 100}},
      {setting::kScanConcurrency, 4, {4, 8, 16, 32, 48, 64}},
  };
  for (const Case &c : cases) {
    const SettingChoices &choices = c.def.screen.choices;
    EXPECT_TRUE(choices.withCurrent) << c.def.key;
    // Only the first count entries of values are taken as choices.
    const QList<int> fixed(choices.values.begin(), choices.values.begin() + choices.count);
    EXPECT_EQ(choicesWith(fixed, c.current), c.expected) << c.def.key << " " << c.current;
  }
}

TEST(SettingsPage, GuideAddressRule) {
  struct Case {
    const char *text;
    bool ok;
  } cases[] = {
      {"  HTTPS://Example.org/guide.xml.gz  ", true},
      {"http://127.0.0.1:8080/epg.xml", true},
      {"ftp://example.org/guide.xml", false},
      {"https://", false},
      {"guide.xml", false},
      {"", false},
      {"http:///guide.xml", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isGuideUrl(QString::fromUtf8(c.text)), c.ok) << c.text;
}

}  // namespace
}  // namespace solvane

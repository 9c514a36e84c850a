// The settings page's rules: option lists and the guide-address check.
#include "domain/settings/settings_page.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(SettingsPage, ChoicesTakeInTheCurrentValue) {
  struct Case {
    const QList<int> &fixed;
    int current;
    QList<int> expected;
  } cases[] = {
      {kTimeshiftChoices, 45, {15, 30, 45, 60, 90}},
      {kTimeshiftChoices, 30, {15, 30, 60, 90}},
      {kConcurrencyChoices, 100, {8, 16, 32, 48, 64, 100}},
      {kConcurrencyChoices, 4, {4, 8, 16, 32, 48, 64}},
  };
  for (const Case &c : cases) EXPECT_EQ(choicesWith(c.fixed, c.current), c.expected) << c.current;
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

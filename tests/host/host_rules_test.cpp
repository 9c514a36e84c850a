// The host layer's rules. Built natively and with MinGW-w64 (run under wine),
// so both implementations of the argument conversion meet the same table.
#include "host_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace solvane::host {
namespace {

// Each value is multiplied by dpi / 96 and the fraction dropped. At 168 dpi the factor is 1.75:
// 1280 gives 2240, 720 gives 1260, and 10 gives 17.
TEST(ScaleForDpi, MainWindowAtCommonDpis) {
  const struct {
    unsigned dpi;
    Rect expected;
  } cases[] = {
      {96, {10, 10, 1280, 720}},
      {120, {12, 12, 1600, 900}},  // 12.5 truncated
      {144, {15, 15, 1920, 1080}},
      {168, {17, 17, 2240, 1260}},  // 17.5 truncated
  };
  for (const auto &c : cases) {
    EXPECT_EQ(scaleForDpi(kMainWindowRect, c.dpi), c.expected) << c.dpi;
  }
}

// The window keeps its 10 unit offset from the area on each side, after room for the frame. In
// "the frame counts" x is 0 + 4 + 10 = 14 and y is 0 + 30 + 10 = 40. The width is 1024 - 4 - 4 -
// 20 = 996 and the height 600 - 30 - 4 - 20 = 546.
TEST(FitInside, TheWindowAndItsFrameStayOnTheAvailableArea) {
  const struct {
    const char *name;
    Rect area;
    Margins frame;
    Rect expected;
  } cases[] = {
      {"a large screen keeps the size", {0, 0, 1920, 1040}, {}, {10, 10, 1280, 720}},
      {"a small screen cuts it", {0, 0, 1024, 600}, {}, {10, 10, 1004, 580}},
      {"below a top panel", {0, 27, 1024, 573}, {}, {10, 37, 1004, 553}},
      {"the frame counts", {0, 0, 1024, 600}, {4, 30, 4, 4}, {14, 40, 996, 546}},
      {"a second monitor", {1920, 0, 1366, 728}, {}, {1930, 10, 1280, 708}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Rect r = fitInside(kMainWindowRect, c.area, c.frame);
    EXPECT_EQ(r, c.expected);
    // These four hold for any row, whatever its expected rectangle says: the window plus its frame
    // crosses no edge of the area.
    EXPECT_GE(r.x - c.frame.left, c.area.x);
    EXPECT_GE(r.y - c.frame.top, c.area.y);
    EXPECT_LE(r.x + r.width + c.frame.right, c.area.x + c.area.width);
    EXPECT_LE(r.y + r.height + c.frame.bottom, c.area.y + c.area.height);
  }
}

// The value counts light as 1, so the dark flag is its opposite.
TEST(DarkTitleBarFor, ThemeValue) {
  EXPECT_EQ(darkTitleBarFor(0u), std::optional<bool>(true));
  EXPECT_EQ(darkTitleBarFor(1u), std::optional<bool>(false));
  EXPECT_EQ(darkTitleBarFor(std::nullopt), std::nullopt) << "a failed read changes nothing";
}

TEST(ToUtf8, Arguments) {
  // Lives outside the table because the table keeps only a pointer into it. Its characters are
  // ASCII, so 32767 units become 32767 bytes.
  const std::u16string longArgument(40000, u'x');
  const struct {
    const char *name;
    const char16_t *text;
    std::string expected;
  } cases[] = {
      {"absent", nullptr, ""},
      {"empty", u"", ""},
      {"ascii", u"b c", "b c"},
      {"Hebrew and an emoji", u"\u05e9\u05dc\u05d5\u05dd \U0001F600",
       "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x98\x80"},
      {"unpaired high surrogate", u"a\xd800z", ""},
      {"unpaired low surrogate", u"\xdc00", ""},
      {"cut at 32767 units", longArgument.c_str(), std::string(kMaxArgumentUnits, 'x')},
  };
  // One unpaired surrogate empties the whole result, including the valid letters around it.
  for (const auto &c : cases) {
    EXPECT_EQ(ToUtf8(c.text), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace solvane::host

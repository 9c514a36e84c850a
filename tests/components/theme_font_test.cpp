#include "components/theme.h"

#include <QFont>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Flags and the adults mark come from the colour emoji family: the theme's
// text family falls back to it, and the family is there to fall back to.
TEST(ThemeFont, TextFamilyFallsBackToTheColourEmojiFamily) {
  const Theme theme;
  const QString family = theme.bodyFont.families().value(0);
  ASSERT_FALSE(family.isEmpty());
  EXPECT_TRUE(QFont::substitutes(family).contains(QStringLiteral("Noto Color Emoji"), Qt::CaseInsensitive))
      << qPrintable(QFont::substitutes(family).join(", "));
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")));
}

}  // namespace
}  // namespace solvane

/*
 * Checks that OptText compares and reads like std::optional<QString>, while its copies share one
 * text block. Equality goes by content and sharesWith by identity, so two equal texts may still be
 * separate blocks.
 */
#include "core/opt_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace solvane {
namespace {

TEST(OptTextTest, EqualsLikeAnOptionalText) {
  struct Case {
    const char *name;
    OptText a;
    OptText b;
    bool equal;
  };
  const Case cases[] = {
      {"both absent", {}, std::nullopt, true},
      {"absent and empty", {}, QString(u""_qs), false},
      {"empty and empty", QString(u""_qs), QString(u""_qs), true},
      {"equal texts in two blocks", QString(u"News"_qs), QString(u"News"_qs), true},
      {"other texts", QString(u"News"_qs), QString(u"news"_qs), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
    // The mixed comparisons, with a plain optional on either side, must agree with the one between
    // two OptText values.
    EXPECT_EQ(c.a == static_cast<std::optional<QString>>(c.b), c.equal);
    EXPECT_EQ(static_cast<std::optional<QString>>(c.a) == c.b, c.equal);
    EXPECT_EQ(OptText(static_cast<std::optional<QString>>(c.a)), c.a);
    // An absent b has no text to dereference.
    if (c.b) {
      EXPECT_EQ(c.a == *c.b, c.equal);
    }
    EXPECT_FALSE(c.a < c.a);
  }
  EXPECT_TRUE(OptText() == std::nullopt);
  // Absent sorts before every text, even the empty one, just as an empty std::optional does.
  EXPECT_TRUE(OptText() < OptText(u""_qs));
  EXPECT_TRUE(OptText(u"a"_qs) < OptText(u"b"_qs));
}

TEST(OptTextTest, CopiesShareOneTextThatOutlivesTheOriginal) {
  // Held by pointer so that the original can be destroyed while its copies live on.
  auto original = std::make_unique<OptText>(QString(u"http://logo/1.png"_qs));
  OptText copy = *original;
  OptText assigned;
  assigned = copy;
  EXPECT_TRUE(copy.sharesWith(*original));
  EXPECT_TRUE(assigned.sharesWith(*original));
  original.reset();
  EXPECT_EQ(*copy, u"http://logo/1.png"_qs);

  OptText moved = std::move(copy);
  EXPECT_FALSE(copy.has_value());  // NOLINT(bugprone-use-after-move): a moved-from text is absent
  // Moving hands over the block itself, so the new owner still shares it with the earlier copy.
  EXPECT_TRUE(moved.sharesWith(assigned));
  assigned = std::nullopt;
  EXPECT_FALSE(assigned.has_value());
  EXPECT_EQ(moved->size(), 17);
  // Equal content built twice gives two blocks, and two absent values have no block to share.
  EXPECT_FALSE(OptText(u"x"_qs).sharesWith(OptText(u"x"_qs)));
  EXPECT_FALSE(OptText().sharesWith(OptText()));
}

TEST(OptTextTest, ReadsAsAnOptional) {
  const OptText absent;
  const OptText text = QStringLiteral("IL");
  EXPECT_FALSE(absent);
  EXPECT_TRUE(text);
  EXPECT_THROW((void)absent.value(), std::bad_optional_access);
  EXPECT_EQ(text.value(), u"IL"_qs);
  EXPECT_EQ(absent.value_or(u"none"_qs), u"none"_qs);
  EXPECT_EQ(text.value_or(u"none"_qs), u"IL"_qs);
  EXPECT_FALSE(absent.view().has_value());
  // The view spares a QString copy but keeps the difference between absent and present.
  EXPECT_EQ(text.view(), std::optional<QStringView>(u"IL"));
  OptText emplaced;
  emplaced.emplace(u"fr"_qs);
  EXPECT_EQ(emplaced, QStringLiteral("fr"));
  emplaced.reset();
  EXPECT_EQ(emplaced, std::nullopt);
}

}  // namespace
}  // namespace solvane

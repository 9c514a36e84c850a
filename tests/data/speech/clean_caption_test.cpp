/*
 * Runs cleanCaption over a table of raw captions, where nullopt means that nothing is left to
 * show.
 */
#include "data/speech/worker/clean_caption.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(CleanCaption, Table) {
  struct Case {
    const char *in;
    std::optional<QString> out;
  };
  // Brackets need not match in kind, and the spaces on both sides of a removed tag stay. A stock
  // phrase is dropped only when it is the whole caption: "Thank you. Goodbye." survives. Adjacent
  // repeats are compared without case and the first spelling wins.
  const Case cases[] = {
      {"  Hello there.  ", QStringLiteral("Hello there.")},
      {"", std::nullopt},
      {"   \t\n", std::nullopt},
      {"[Music] Hello.", QStringLiteral("Hello.")},
      {"(applause)", std::nullopt},
      {"Hi (laughs] there", QStringLiteral("Hi  there")},
      {"Thank you.", std::nullopt},
      {"thank you", std::nullopt},
      {"THANKS FOR WATCHING!", std::nullopt},
      {"\u266A", std::nullopt},
      {"[Music] ...", std::nullopt},
      {"Thank you. Goodbye.", QStringLiteral("Thank you. Goodbye.")},
      {"Hello. hello. World!", QStringLiteral("Hello. World!")},
      {"Yes,no", QStringLiteral("Yes,no")},
      {"Yes, yes, no.", QStringLiteral("Yes, no.")},
      {"Why?   Why?\nBecause.", QStringLiteral("Why? Because.")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cleanCaption(QString::fromUtf8(c.in)), c.out);
  }
}

}  // namespace
}  // namespace solvane

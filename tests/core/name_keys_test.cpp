#include "core/name_keys.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

struct Case {
  const char *input;
  const char *expected;
};

TEST(NameKeys, NormalizeChannelName) {
  const Case cases[] = {
      {"BBC One HD", "bbcone"},
      {"Sport 2 (1080p) [Geo]", "sport2"},
      {"HD", ""},
      {"", ""},
      {"Sky Sports F1 UHD", "skysportsf1"},
      {"1080p", ""},
      {"Channel 4K", "channel"},
      {"4Kids TV", "4kidstv"},
      {"News ( 720p )", "news"},
      {"News (720P)", "news"},      // lower-cased before the resolution rule
      {"Film HD SD hevc", "film"},  // quality words in a row
      {"HD-SD|FHD", ""},
      {"SDTV", "sdtv"},  // a quality word must end at a non-letter
      {"Kan 11 (2160i)", "kan11"},
      {"Movies 4k8k", "movies4k8k"},       // "4k" followed by a digit is not a quality word
      {"כאן 11 HD", "כאן11"},              // Hebrew letters stay
      {"Первый канал HD", "первыйканал"},  // Cyrillic lower-cased
      {"قناة الجزيرة hd", "قناةالجزيرة"},
      {"ÉCOLE TV", "écoletv"},
      {"Kanal\u00A0HD", "kanal"},           // a no-break space separates words
      {"数字 ٣ HD", "数字٣"},               // digits of any script are kept
      {"\U0001D400BC HD", "\U0001D400bc"},  // a letter outside the basic plane
      {"[only brackets]", ""},
      {"a(1080p)b", "ab"},
      {"Hdmi", "hdmi"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(normalizeChannelName(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    EXPECT_EQ(detail::normalizeChannelNameByPatterns(QString::fromUtf8(c.input)),
              QString::fromUtf8(c.expected))
        << c.input;
  }
}

// The hand-written key against its regular-expression definition, over names
// built from the pieces the rules react to.
TEST(NameKeys, FastNameKeyMatchesTheDefinition) {
  const char *pieces[] = {
      "HD",   "hd",   "UHD",     "fhd",        "SD",         "4K",       "8k",   "4Kids", "hevc",
      "H265", "h264", "1080p",   "720P",       "2160i",      "10800p",   "99p",  "576i",  "(",
      ")",    "[",    "]",       "( 720p )",   "(1080p)",    "(12345p)", "[x]",  " ",     "  ",
      "-",    "|",    ".",       "_",          "\u00A0",     "\u3000",   "\t",   "\n",    "Sky",
      "BBC",  "One",  "2",       "11",         "כאן",        "Первый",   "قناة", "数字",  "٣",
      "²",    "é",    "E\u0301", "\U0001D400", "\U0001F600", "ß",        "İ",    "Σ",     "x",
      "pi",   "p",    "i",
  };
  const int count = static_cast<int>(std::size(pieces));
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 20'000; ++round) {
    QString name;
    const int length = 1 + static_cast<int>(next() % 8);
    for (int k = 0; k < length; ++k) name += QString::fromUtf8(pieces[next() % count]);
    ASSERT_EQ(normalizeChannelName(name), detail::normalizeChannelNameByPatterns(name)) << name.toStdString();
  }
}

TEST(NameKeys, NormalizeTvgId) {
  const Case cases[] = {
      {"BBCOne.uk@SD", "bbcone.uk"},
      {" Kan11.il@HD ", "kan11.il"},
      {"@x", ""},
      {"", ""},
      {"  Plain.Id ", "plain.id"},
      {"a@b@c", "a"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(normalizeTvgId(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(NameKeys, ChannelInitials) {
  const Case cases[] = {
      {"BBC One HD", "BO"},
      {"CNN", "CN"},
      {"Kan 11", "K1"},
      {"[HD]", "["},
      {"", "?"},
      {"   ", "?"},
      {"fox-news", "FN"},
      {"5", "5"},
      {"(1080p)", "("},
      {"a_b.c", "AB"},
      {"sky|sport", "SS"},
      {"ערוץ 2", "ע2"},
      {"x", "X"},
      {"  HD  ", "H"},
      {"\U0001F600\U0001F601 tv", "\U0001F600T"},
      {"\U0001F600", "\U0001F600"},
      {"Movies 720P", "MO"},
      {"HDTV", "HD"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(channelInitials(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(NameKeys, ColorForName) {
  EXPECT_EQ(colorForName(QStringLiteral("abc")), 0xFFB5523Bu);
  EXPECT_EQ(colorForName(QString()), 0xFF2E7D6Bu);
  // Long names wrap at 31 bits: compare with the rule computed in 64 bits.
  const QString longName = QString(200, QChar(0xFFFF));
  std::uint64_t h = 0;
  for (const QChar c : longName) h = (h * 31 + c.unicode()) % (1ull << 31);
  EXPECT_EQ(colorForName(longName), kNameColors[h % 8]);
}

TEST(NameKeys, IsWide) {
  EXPECT_FALSE(isWide(839.9));
  EXPECT_TRUE(isWide(840));
  EXPECT_TRUE(isWide(1280));
}

}  // namespace
}  // namespace solvane

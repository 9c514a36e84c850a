/*
 * Checks how channel metadata is read from gzipped JSON: a small sample is compressed, parsed and
 * compared field by field, malformed variants must throw, and the asset that ships with the
 * program is loaded as a whole. The sample tests call the parser directly, while the last two go
 * through the future that load returns.
 */
#include "data/meta/channel_meta.h"
#include "support/gzip.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

namespace solvane {
namespace {

const QByteArray kSample = R"({
  "lang": {"heb": ["kan11.il", "i24news.il"], "eng": ["i24news.il", "cnn.us"]},
  "langNames": {"heb": "Hebrew", "eng": "English", "he": "Helper language", "xyz": "Hebrew"},
  "countries": {"IL": ["Israel", "🇮🇱"], "US": ["United States", "🇺🇸"]}
})";

TEST(ChannelMeta, ParsesAndInvertsLanguages) {
  const ChannelMeta meta = ChannelMeta::parse(test::gzip(kSample, Z_BEST_SPEED));
  // The asset maps a language to its channels and the parser turns this round. i24news.il stands
  // under both languages, and its list keeps the order of the asset, heb before eng, so sorting
  // the keys on the way would break this.
  EXPECT_EQ(meta.channelLanguages.value("i24news.il"), (QStringList{"heb", "eng"}));
  EXPECT_EQ(meta.channelLanguages.value("cnn.us"), (QStringList{"eng"}));
  EXPECT_EQ(meta.langNames.value("heb"), "Hebrew");
  EXPECT_EQ(meta.countries.value("IL"), (CountryInfo{"Israel", "🇮🇱"}));
}

TEST(ChannelMeta, LanguageCode) {
  const ChannelMeta meta = ChannelMeta::parse(test::gzip(kSample, Z_BEST_SPEED));
  struct Case {
    const char *text;
    std::optional<QString> code;
  } cases[] = {
      {"  Hebrew ", "heb"},  // by name; the first code in asset order wins over "xyz"
      {"ENG", "eng"},        // a key of langNames
      {"iw", "heb"},         // fixed two-letter table
      {"he", "he"},          // a key of langNames beats the table
      {"ru", "rus"},         // table even when the asset lacks the code
      {"english", "eng"},   {"", std::nullopt}, {"   ", std::nullopt}, {"klingon", std::nullopt},
  };
  // Blanks around the text and letter case do not count, which is why "  Hebrew " and "ENG" match;
  // text of blanks alone is treated like empty text.
  for (const Case &c : cases) EXPECT_EQ(meta.languageCode(QString::fromUtf8(c.text)), c.code) << c.text;
}

TEST(ChannelMeta, RejectsBadInput) {
  const QByteArray bad[] = {
      QByteArray("not gzip at all"),
      test::gzip("{\"lang\": {}}", Z_BEST_SPEED),  // keys missing
      test::gzip("{\"lang\": {\"heb\": \"x\"}, \"langNames\": {}, \"countries\": {}}",
                 Z_BEST_SPEED),  // list expected
      test::gzip("{\"lang\": {}, \"langNames\": {}, \"countries\": {\"IL\": [\"Israel\"]}}", Z_BEST_SPEED),
      test::gzip("[1, 2]", Z_BEST_SPEED),
      test::gzip(kSample, Z_BEST_SPEED).left(40),  // truncated stream
  };
  for (const QByteArray &b : bad) EXPECT_THROW(ChannelMeta::parse(b), ChannelMetaException);
}

TEST(ChannelMeta, LoadsShippedAsset) {
  const auto meta = ChannelMeta::load().result();
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->countries.value("IL"), (CountryInfo{"Israel", "🇮🇱"}));
  EXPECT_EQ(meta->countries.value("UK").flag, "🇬🇧");
  EXPECT_EQ(meta->langNames.value("heb"), "Hebrew");
  EXPECT_EQ(meta->languageCode("Hebrew"), "heb");
  // Lower bounds, so the asset may gain entries without breaking the test.
  EXPECT_GT(meta->langNames.size(), 7000);
  EXPECT_GE(meta->countries.size(), 249);
}

TEST(ChannelMeta, LoadFailsForMissingFile) {
  QTemporaryDir dir;
  auto future = ChannelMeta::load(dir.filePath("missing.json.gz"));
  EXPECT_THROW(test::awaitBlocking(future), ChannelMetaException);
}

}  // namespace
}  // namespace solvane

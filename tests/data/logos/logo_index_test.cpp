/*
 * Checks how LogoIndex is built from a JSON list of logos and one of channels, and how it is
 * stored and read back. build() fills three maps: id leads from a lower-case channel id to its
 * best logo url, name from a reduced channel name to a url, and alias from an id to its names. The
 * build tests compare whole maps, so an extra entry fails as surely as a missing one. The cache
 * tests use hand-made indexes and JSON instead of build().
 */
#include "data/logos/logo_index.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

struct ScoreCase {
  const char *what;
  const char *logos;  // JSON array of logos of the channel "a.uk"
  const char *winner;
};

// Format and feed outweigh width: an SVG 1920 wide is clamped to 999 and still loses to a PNG
// without a width, and an own logo of width 100 beats a feed's of 900. On equal scores the first
// logo stays, so -5 is not replaced by 0, nor 10 by 10.9.
TEST(LogoIndex, KeepsTheBestScoredLogoPerChannel) {
  const ScoreCase cases[] = {
      {"PNG in use beats SVG in use",
       R"([{"channel":"a.uk","url":"svg","in_use":true,"format":"SVG"},
           {"channel":"a.uk","url":"png","in_use":true,"format":"png","width":512}])",
       "png"},
      {"own logo beats a feed's logo of the same kind",
       R"([{"channel":"a.uk","url":"feed","feed":"HD","in_use":true,"format":"PNG","width":900},
           {"channel":"a.uk","url":"own","in_use":true,"format":"PNG","width":100}])",
       "own"},
      {"a null feed counts as the channel itself",
       R"([{"channel":"a.uk","url":"feed","feed":"HD"}, {"channel":"a.uk","url":"null","feed":null}])",
       "null"},
      {"width is clamped to 999",
       R"([{"channel":"a.uk","url":"wide","format":"SVG","width":1920},
           {"channel":"a.uk","url":"png","format":"PNG"}])",
       "png"},
      {"negative width counts as 0, ties keep the first",
       R"([{"channel":"a.uk","url":"first","format":"PNG","width":-5},
           {"channel":"a.uk","url":"second","format":"PNG","width":0}])",
       "first"},
      {"width fraction is cut off",
       R"([{"channel":"a.uk","url":"first","width":10}, {"channel":"a.uk","url":"second","width":10.9}])",
       "first"},
      {"in_use must be exactly true",
       R"([{"channel":"a.uk","url":"first","in_use":"true"}, {"channel":"a.uk","url":"second","in_use":true}])",
       "second"},
      {"entries without channel or url are skipped; channel ids compare in lower case",
       R"([{"url":"nochannel","in_use":true}, {"channel":"a.uk","in_use":true},
           {"channel":"A.UK","url":"upper"}])",
       "upper"},
      {"items that are not objects and nested values are ignored",
       R"([5, [{"channel":"b.uk","url":"inner"}], {"channel":{"id":"b.uk"},"url":"obj"},
           {"channel":"a.uk","url":"ok","extra":{"channel":"c.uk","url":"no"},"tags":[{"url":"x"}]}])",
       "ok"},
  };
  for (const ScoreCase &c : cases) {
    const LogoIndex index = LogoIndex::build(c.logos, "[]");
    EXPECT_EQ(index.id, (QHash<QString, QString>{{"a.uk", c.winner}})) << c.what;
  }
}

TEST(LogoIndex, NamesAndAliases) {
  const QByteArray logos = R"([
    {"channel":"kan11.il","url":"kan.png"},
    {"channel":"tv.il","url":"tv.png"},
    {"channel":"one.us","url":"one-us.png"},
    {"channel":"one.uk","url":"one-uk.png"},
    {"channel":"one.ca","url":"one-us.png"}
  ])";
  // The id "Kan11.il" has to meet the logo of "kan11.il". The number 11 is taken as the text "11",
  // while the nested object is ignored. "One World" leads to two different urls, which makes it
  // ambiguous.
  const QByteArray channels = R"([
    {"id":"Kan11.il","name":"Kan 11","alt_names":["Kan Eleven", 11, {"nested":"x"}],"owners":["Kan"]},
    {"id":"tv.il","name":"TV","alt_names":[]},
    {"id":"one.us","name":"One World"},
    {"id":"one.uk","name":"One World"},
    {"id":"one.ca","name":"One World"},
    {"id":"nologo.il","name":"No Logo","alt_names":["Without"]},
    {"name":"No Id","alt_names":["x"]}
  ])";
  const LogoIndex index = LogoIndex::build(logos, channels);
  // A two-character key never gets a name entry; an ambiguous name stays out
  // even when a third channel brings one of its logos again.
  EXPECT_EQ(index.name, (QHash<QString, QString>{{"kan11", "kan.png"}, {"kaneleven", "kan.png"}}));
  // Only a channel with at least one alternative name gets an alias list, which starts with its
  // main name. A logo is not needed, as nologo.il shows.
  EXPECT_EQ(index.alias, (QHash<QString, QStringList>{{"kan11.il", {"Kan 11", "Kan Eleven", "11"}},
                                                      {"nologo.il", {"No Logo", "Without"}}}));
}

TEST(LogoIndex, RejectsMalformedLists) {
  EXPECT_ANY_THROW(LogoIndex::build("[", "[]"));
  EXPECT_ANY_THROW(LogoIndex::build("[]", "{}"));
}

TEST(LogoIndex, CacheFormRoundTrips) {
  LogoIndex index;
  index.id = {{"kan11.il", "kan.png"}};
  index.name = {{"kan11", "kan.png"}};
  index.alias = {{"kan11.il", {"Kan 11", "כאן 11"}}};
  EXPECT_EQ(LogoIndex::fromJsonBytes(index.toJsonBytes()), index);
  EXPECT_EQ(LogoIndex::fromJson(index.toJson()), index);
  // Unknown keys are skipped together with whatever is nested in them.
  EXPECT_EQ(LogoIndex::fromJsonBytes(R"({"extra":[1,{"a":[2]}],"id":{"k":"v"},"more":3,"name":{}})").id,
            (QHash<QString, QString>{{"k", "v"}}));

  LogoIndex noAlias = LogoIndex::fromJsonBytes(R"({"id":{},"name":{"a":"b"}})");
  EXPECT_TRUE(noAlias.alias.isEmpty());

  // id and name are both required and hold strings only; alias may be absent, but if present it
  // must map to lists of strings. Numbers are refused here, although build() accepts one as an
  // alternative name.
  const char *bad[] = {R"([])",
                       R"({"id":{}})",
                       R"({"id":[],"name":{}})",
                       R"({"id":{"a":1},"name":{}})",
                       R"({"id":{},"name":{},"alias":{"a":"b"}})",
                       R"({"id":{},"name":{},"alias":[]})",
                       R"({"id":{},"name":{},"alias":{"a":[1]}})",
                       R"({"id":{"a":{}},"name":{}})",
                       "{",
                       ""};
  for (const char *b : bad) EXPECT_ANY_THROW(LogoIndex::fromJsonBytes(b)) << b;
}

}  // namespace
}  // namespace solvane

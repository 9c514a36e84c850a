/*
 * Runs the guide matching functions over tables of small cases and compares the results by value.
 * Reading a channel's country, selecting guide addresses and making name keys are tested on their
 * own; matching takes a merged channel, an index built in the test, an alias catalogue and manual
 * overrides. Small builders fill in the fields a case does not care about. The address tests
 * replace the configured endpoints, which outlive a single test, so their fixture puts them back.
 */
#include "data/epg/epg_match.h"
#include "data/epg/epg_endpoints.h"
#include "data/epg/epg_urls.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Without a tvgId the setter is not called, so the channel keeps what a fresh Channel has. The url
// is derived from the name, so rows with different names differ there too.
Channel row(QString name, std::optional<QString> tvgId = std::nullopt,
            std::optional<QString> country = std::nullopt) {
  Channel c;
  c.setName(name);
  c.setUrl(QStringLiteral("http://stream/") + name);
  if (tvgId) c.setTvgId(*tvgId);
  c.country = std::move(country);
  return c;
}

TEST(ChannelCountry, TakesTheTvgIdEndingThenTheCountryText) {
  struct Case {
    std::optional<QString> tvgId;
    std::optional<QString> country;
    std::optional<QString> expected;
  };
  // The ending of the tvg id wins over the country text: "bbc1.uk" with "de" gives UK. The text is
  // the fallback, trimmed and upper-cased, so " il " gives IL. Neither accepts a code of another
  // length: "usa", "ISR" and "i" leave the channel without a country.
  const Case cases[] = {
      {QStringLiteral("CNN.us@HD"), std::nullopt, QStringLiteral("US")},
      {QStringLiteral("bbc1.uk"), QStringLiteral("de"), QStringLiteral("UK")},
      {QStringLiteral("a.fr@x.de"), std::nullopt, QStringLiteral("FR")},  // the first such place
      {QStringLiteral("\u05E7\u05E9\u05EA.il@HD"), std::nullopt, QStringLiteral("IL")},
      {QStringLiteral("NoEnding"), QStringLiteral(" il "), QStringLiteral("IL")},
      {QStringLiteral("x.usa"), QStringLiteral("ISR"), std::nullopt},
      {std::nullopt, QStringLiteral("i"), std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(channelCountry(row("x", c.tvgId, c.country)), c.expected)
        << c.tvgId.value_or("-").toStdString();
  }
}

class SelectEpgUrls : public ::testing::Test {
 protected:
  // The override must be in place before selectEpgUrls runs, because the host and the Israel file
  // address are not among its arguments.
  void SetUp() override {
    overrideEpgEndpoints(EpgEndpoints{QStringLiteral("guides.example"),
                                      QStringLiteral("https://guides.example/files/epg_ripper_IL1.xml.gz")});
  }
  // Runs after a failed assertion too, so the example host does not leak into later tests of the
  // same process.
  void TearDown() override { overrideEpgEndpoints(std::nullopt); }
  const QString israel = QStringLiteral("https://guides.example/files/epg_ripper_IL1.xml.gz");
  // The host differs in case from the configured one, yet the address must still be treated as a
  // country file, with DE taken from its name. The result keeps the announced spelling.
  const QString germany = QStringLiteral("https://GUIDES.example/files/epg_ripper_DE2.xml");
};

TEST_F(SelectEpgUrls, OrdersFiltersAndLimits) {
  QStringList ten;
  // Two more than the limit of eight: indices 0 to 7 fit, 8 and 9 are cut.
  for (int i = 0; i < 10; ++i) ten << QStringLiteral("http://g/%1.xml").arg(i);
  struct Case {
    const char *what;
    std::map<std::int64_t, QSet<QString>> countries;
    std::map<std::int64_t, QStringList> urls;
    QStringList manual;
    QStringList expected;
  };
  // In the second case source 1 has FR, so its copy of the German file is dropped, and source 2
  // with DE adds it after b.xml. In the third, ten[2] is already among the first eight and is not
  // repeated, while ten[8] was cut by the limit and returns as a manual address. Blanks around an
  // address are trimmed in both kinds.
  const Case cases[] = {
      {"Israeli channels put the Israel file first, once",
       {{1, {QStringLiteral("IL")}}},
       {{1, {QStringLiteral("http://a.xml"), israel}}},
       {},
       {israel, QStringLiteral("http://a.xml")}},
      {"a country file only for a source with that country",
       {{1, {QStringLiteral("FR")}}, {2, {QStringLiteral("DE")}}},
       {{1, {germany, QStringLiteral(" http://b.xml ")}}, {2, {germany}}},
       {},
       {QStringLiteral("http://b.xml"), germany}},
      {"eight automatic addresses, then every manual one not among them",
       {},
       {{1, ten}},
       {ten[2], ten[8], QStringLiteral(" http://m.xml ")},
       ten.mid(0, 8) + QStringList{ten[8], QStringLiteral("http://m.xml")}},
      {"nothing announced", {}, {}, {}, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(selectEpgUrls(c.countries, c.urls, c.manual), c.expected) << c.what;
}

// Several display names go into one string, separated by line breaks, as in the "Sport Five" entry
// below.
EpgChannel guideChannel(QString id, QString names) {
  return EpgChannel{std::move(id), std::move(names), std::nullopt, QStringLiteral("http://g.xml")};
}

// Each row moves into a constant Channel owned by its link. The key is what the manual overrides
// are looked up by, apart from the name and the tvg id.
MergedChannel merged(QString key, QString name, std::vector<Channel> rows) {
  MergedChannel m;
  m.key = std::move(key);
  m.name = std::move(name);
  for (Channel &r : rows)
    m.links.push_back(StreamLink{std::make_shared<const Channel>(std::move(r)), nullptr});
  return m;
}

TEST(MatchEpgChannel, FollowsTheRulesInOrder) {
  // The order of entries matters: sport5.il and second.sport5 share a Hebrew name, and the earlier
  // one gets it. The later one is still found by its other name, Sport Five.
  const EpgIndex index = EpgIndex::build({
      guideChannel(QStringLiteral("channel13.il"), QStringLiteral("Reshet 13")),
      guideChannel(QStringLiteral("News.Now"), QStringLiteral("News Now")),
      guideChannel(QStringLiteral("hebrew13"), QStringLiteral("רשת 13")),
      guideChannel(QStringLiteral("sport5.il"), QStringLiteral("ספורט 5")),
      guideChannel(QStringLiteral("second.sport5"), QStringLiteral("ספורט 5\nSport Five")),
      guideChannel(QStringLiteral("cartoons.us"), QStringLiteral("Toons")),
      guideChannel(QStringLiteral("Music.DE"), QStringLiteral("Tunes")),
  });
  // No guide channel has the id kids.xx, so it leads somewhere only through its aliases: "Kids"
  // names no guide channel, "Toons" names cartoons.us.
  const ChannelAliases catalogue = {
      {QStringLiteral("kids.xx"), {QStringLiteral("Kids"), QStringLiteral("Toons")}}};
  // A key mapped to QString() means "no guide" by choice. It comes back as an optional that holds
  // a value, unlike the std::nullopt of a channel for which nothing was found.
  const EpgOverrides overrides = {{QStringLiteral("manual.none"), QString()},
                                  {QStringLiteral("manual.pick"), QStringLiteral("sport5.il")}};
  struct Case {
    const char *what;
    MergedChannel channel;
    std::optional<QString> expected;
  };
  Channel aliasOnly = row(QStringLiteral("Something"), QStringLiteral("Channel13.il@SD"));
  // Results use the spelling of the index, so NEWS.now gives News.Now. "News-Now Live TV" loses
  // the hyphen and two stop words and becomes newsnow. cartoons.us also answers to "Cartoons", but
  // Music.DE does not answer to "Music".
  const Case cases[] = {
      {"a manual none wins over an equal tvg id",
       merged("manual.none", "X", {row("X", QStringLiteral("channel13.il"))}), QString()},
      {"a manual choice wins", merged("manual.pick", "News Now", {row("News Now")}),
       QStringLiteral("sport5.il")},
      {"tvg id, any case", merged("k1", "X", {row("X", QStringLiteral("NEWS.now"))}),
       QStringLiteral("News.Now")},
      {"tvg id without its @ part", merged("k2", "X", {row("X", QStringLiteral("Channel13.il@SD"))}),
       QStringLiteral("channel13.il")},
      {"display name", merged("k3", "Sport Five HD", {row("Sport Five HD")}),
       QStringLiteral("second.sport5")},
      {"the first channel of a name owns it", merged("k4", "ספורט 5", {row("ספורט 5")}),
       QStringLiteral("sport5.il")},
      {"tvg name", merged("k5", "Z", {[] {
                            // The display name Z fits nothing, so the match has to come from the
                            // tvg name.
                            Channel c = row("Z");
                            c.setTvgName(u"Tunes");
                            return c;
                          }()}),
       QStringLiteral("Music.DE")},
      {"built-in alias", merged("k6", "Unknown", {row("Unknown", QStringLiteral("channel13.il@x"))}),
       QStringLiteral("channel13.il")},
      {"catalogue alias", merged("k7", "Kinder", {row("Kinder", QStringLiteral("kids.xx"))}),
       QStringLiteral("cartoons.us")},
      {"id without its country ending as a name", merged("k8", "Cartoons", {row("Cartoons")}),
       QStringLiteral("cartoons.us")},
      {"loose key drops stop words and separators",
       merged("k9", "News-Now Live TV", {row("News-Now Live TV")}), QStringLiteral("News.Now")},
      {"an upper-case ending stays part of the name", merged("k10", "Music", {row("Music")}), std::nullopt},
      {"nothing fits", merged("k11", "Weather", {row("Weather")}), std::nullopt},
  };
  (void)aliasOnly;
  for (const Case &c : cases)
    EXPECT_EQ(matchEpgChannel(c.channel, index, catalogue, overrides), c.expected) << c.what;
  EXPECT_EQ(matchEpgChannel(merged("k", "News Now", {row("News Now")}), EpgIndex{}, {}, {}), std::nullopt);
}

TEST(MatchEpgChannel, HebrewAliasFindsTheChannelWhenTheIdDiffers) {
  const EpgIndex index =
      EpgIndex::build({guideChannel(QStringLiteral("hebrew13"), QStringLiteral("רשת 13"))});
  // The id without "@SD" is not in this index and "Thirteen" is no guide name. With an empty
  // catalogue, the Hebrew name can come only from the aliases built into the matcher.
  EXPECT_EQ(matchEpgChannel(merged("k", "Thirteen", {row("Thirteen", QStringLiteral("Channel13.il@SD"))}),
                            index, {}, {}),
            QStringLiteral("hebrew13"));
}

TEST(EpgNameKeys, GivesAtMostTwoKeys) {
  struct Case {
    QString name;
    QStringList expected;
  };
  // The first key keeps words such as "Live", the second drops them. When both would be equal the
  // key is given once, as for "BBC One HD". A key of one character is discarded, so "X" has none,
  // while "12" is long enough.
  const Case cases[] = {
      {QStringLiteral("BBC One HD"), {QStringLiteral("bbcone")}},
      {QStringLiteral("Sky Sports (UK) Live"),
       {QStringLiteral("skysportsuklive"), QStringLiteral("skysports")}},
      {QStringLiteral("Channel 5 Live"), {QStringLiteral("channel5live")}},  // "5" is too short
      {QStringLiteral("ערוץ 12"), {QStringLiteral("ערוץ12"), QStringLiteral("12")}},
      {QStringLiteral("TV"), {QStringLiteral("tv")}},
      {QStringLiteral("X"), {}},
  };
  for (const Case &c : cases) EXPECT_EQ(epgNameKeys(c.name), c.expected) << c.name.toStdString();
}

}  // namespace
}  // namespace solvane

/*
 * Checks how channels get their category, country and language keys, how those keys are counted
 * into groups, and how a group and a search text together narrow a list. The first tests look at
 * the key and text functions alone, with channels built from plain rows. The fixture then runs
 * grouping and filtering over one small shared list, and the large-list test compares the filter
 * with a plain loop over the channels. Throughout, an empty key stands for a channel without a
 * value, while an absent group means no group filter.
 */
#include "domain/channels/channel_filter.h"
#include "data/epg/epg_urls.h"

#include "domain/channels/channel_test_data.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

using testdata::channelOfRows;
using testdata::channelsOf;
using testdata::RowFields;

// The text is split at semicolons and trimmed, and blank parts and "undefined" in any case are
// dropped, keeping the order of the rest. If nothing remains, the channel still gets one empty
// key, so it belongs to a group.
TEST(ChannelFilter, CategoryKeys) {
  struct Case {
    std::optional<QString> groups;
    QStringList keys;
  } cases[] = {
      {std::nullopt, {""}},
      {"", {""}},
      {"Undefined", {""}},
      {" ; UNDEFINED ;", {""}},
      {"News;Sports", {"News", "Sports"}},
      {" News ;  ; undefined; Kids ", {"News", "Kids"}},
  };
  for (const Case &c : cases) {
    const auto channel = channelOfRows({{.name = "A", .groups = c.groups}});
    EXPECT_EQ(groupsOf(*channel), c.keys) << c.groups.value_or("(none)").toStdString();
  }
}

TEST(ChannelFilter, ChannelCountry) {
  struct Case {
    std::optional<QString> tvgId, country, code;
  } cases[] = {
      {"kan11.il", std::nullopt, "IL"},
      {"Kan11.Il@SD", std::nullopt, "IL"},
      {"cnn.us@HD", "fr", "US"},
      {"cnn", " il ", "IL"},
      {std::nullopt, "il", "IL"},
      {std::nullopt, "ISR", std::nullopt},
      {"a.b1", std::nullopt, std::nullopt},
      {".il", std::nullopt, "IL"},
      {"x@y.fr", std::nullopt, "FR"},
  };
  for (const Case &c : cases) {
    Channel row;
    row.setTvgId(c.tvgId);
    row.country = c.country;
    EXPECT_EQ(channelCountry(row), c.code) << c.tvgId.value_or("-").toStdString();
  }
}

// The four links yield US, IL, US again and nothing. The repeat is dropped, and the link without a
// country adds no empty key because others gave one; the empty key appears only when no link has a
// country.
TEST(ChannelFilter, CountryKeysInLinkOrderWithoutRepeats) {
  const auto channel = channelOfRows({{.name = "A", .tvgId = "a.us"},
                                      {.name = "A", .country = "il"},
                                      {.name = "A", .tvgId = "a.us@HD"},
                                      {.name = "A", .country = "ISR"}});
  EXPECT_EQ(countriesOf(*channel), (QStringList{"US", "IL"}));
  EXPECT_EQ(countriesOf(*channelOfRows({{.name = "B"}})), QStringList{""});
}

ChannelMeta sampleMeta() {
  ChannelMeta meta;
  meta.langNames = {{"heb", "Hebrew"}, {"eng", "English"}, {"ara", "Arabic"}};
  meta.channelLanguages = {{"i24news.il", {"eng", "heb"}}};
  return meta;
}

// A link's own attribute comes first, then the languages the metadata lists for its tvg id,
// without repeats. The source's language is a fallback, used only while no language has been
// found. With sources 1, 8 and 7 in that order, source 1 has no entry, 8 gives "ara", and 7 is
// then not asked.
TEST(ChannelFilter, LanguageKeys) {
  const ChannelMeta meta = sampleMeta();
  const SourceLanguages sources{{7, "heb"}, {8, "ara"}};
  struct Case {
    const char *what;
    MergedChannelPtr channel;
    QStringList keys;
  } cases[] = {
      {"attribute split at ; and ,",
       channelOfRows({{.name = "A", .language = "eng, heb;ara"}}),
       {"eng", "heb", "ara"}},
      {"tvg id before @ from the metadata",
       channelOfRows({{.name = "A", .tvgId = " I24News.il@SD", .language = "ara"}}),
       {"ara", "eng", "heb"}},
      {"source language when nothing else",
       channelOfRows({{.name = "A", .tvgId = "unknown.il", .sourceId = 7}}),
       {"heb"}},
      {"source language not used after an earlier link gave one",
       channelOfRows({{.name = "A", .language = "eng"}, {.name = "A", .sourceId = 7}}),
       {"eng"}},
      {"source language of a later link when earlier gave none",
       channelOfRows(
           {{.name = "A", .sourceId = 1}, {.name = "A", .sourceId = 8}, {.name = "A", .sourceId = 7}}),
       {"ara"}},
      {"nothing", channelOfRows({{.name = "A", .language = "Klingon"}}), {""}},
  };
  for (const Case &c : cases) EXPECT_EQ(languagesOf(*c.channel, meta, sources), c.keys) << c.what;
}

// Only a catalogue id of the language kind yields an entry; the country id and the source without
// an id are left out rather than mapped to an empty language.
TEST(ChannelFilter, SourceLanguagesFromCatalogueIds) {
  std::vector<Source> sources(3);
  sources[0].id = 1;
  sources[0].catalogId = "iptvorg-lang-heb";
  sources[1].id = 2;
  sources[1].catalogId = "iptvorg-country-il";
  sources[2].id = 3;
  EXPECT_EQ(sourceLanguagesOf(sources), (SourceLanguages{{1, "heb"}}));
}

// Punctuation becomes a blank, runs of blanks shrink to one and the ends are trimmed, so text made
// only of punctuation ends up empty. Hebrew points and Arabic vowel marks are removed, but Latin
// accents stay: "Café" becomes "café", not "cafe".
TEST(ChannelFilter, NormalizeForSearch) {
  struct Case {
    QString in, out;
  } cases[] = {
      {"Nova One", "nova one"},
      {"  nova-one  ", "nova one"},
      {"a_b.c,d'e\"f!g?h:i;j(k)l[m]n|o/p", "a b c d e f g h i j k l m n o p"},
      {"-- ?? !! ..", ""},
      {QString::fromUtf16(u"שָׁלוֹם"), QString::fromUtf16(u"שלום")},
      {QString::fromUtf16(u"مُحَمَّد"), QString::fromUtf16(u"محمد")},
      {QString::fromUtf16(u"Café ÉTÉ"), QString::fromUtf16(u"café été")},
      {"A\t\n B", "a b"},
      {QString::fromUtf16(u"ПЕРВЫЙ канал"), QString::fromUtf16(u"первый канал")},
  };
  for (const Case &c : cases) EXPECT_EQ(normalizeForSearch(c.in), c.out) << c.in.toStdString();
}

// The six channels cover one with two categories, two that end up with no category ("Plain" and
// "Odd") and two with no country, so the expected counts below depend on each row.
class ChannelFilterLists : public ::testing::Test {
 protected:
  std::shared_ptr<const MergedChannelList> list = std::make_shared<const MergedChannelList>(channelsOf({
      {.name = "Nova One", .groups = "News;Sports", .tvgId = "nova.il"},
      {.name = "Music Box", .groups = "Music", .country = "fr"},
      {.name = QString::fromUtf16(u"כאן 11"), .groups = "News", .language = "heb"},
      {.name = "Toons", .groups = "Kids", .tvgId = "toons.us"},
      {.name = "Plain"},
      {.name = "Odd", .groups = "Undefined", .country = "de"},
  }));
  GroupKeyFunction categories{GroupMode::category, nullptr, nullptr};
  GroupKeyFunction countries{GroupMode::country, nullptr, nullptr};

  QStringList names(const std::shared_ptr<const MergedChannelList> &channels) {
    QStringList out;
    for (const auto &c : *channels) out << c->name;
    return out;
  }
};

// Larger groups come first and equal counts go by name, but the empty key stays last whatever its
// size: here it holds 5 and still follows "news" with 1. Keys that differ only in case remain
// separate groups.
TEST_F(ChannelFilterLists, GroupOrderAndCounts) {
  MergedChannelList many;
  const auto add = [&many](const char *group, int n) {
    for (int i = 0; i < n; ++i) {
      many.push_back(channelOfRows({{.name = QString("%1 %2").arg(group).arg(i), .groups = QString(group)}}));
    }
  };
  add("News", 3);
  add("", 5);
  add("Music", 10);
  add("Kids", 3);
  add("news", 1);
  EXPECT_EQ(groupChannels(many, categories),
            (std::vector<GroupInfo>{{"Music", 10}, {"Kids", 3}, {"News", 3}, {"news", 1}, {"", 5}}));

  EXPECT_EQ(groupChannels(*list, countries),
            (std::vector<GroupInfo>{{"DE", 1}, {"FR", 1}, {"IL", 1}, {"US", 1}, {"", 2}}));
  // The counts add up to seven for six channels, because "Nova One" counts under both News and
  // Sports.
  EXPECT_EQ(groupChannels(*list, categories),
            (std::vector<GroupInfo>{{"News", 2}, {"Kids", 1}, {"Music", 1}, {"Sports", 1}, {"", 2}}));
}

TEST_F(ChannelFilterLists, Filtering) {
  struct Case {
    const char *what;
    const GroupKeyFunction *keys;
    // No value means all groups, while an empty string selects the channels that carry the empty
    // key.
    std::optional<QString> group;
    QString query;
    QStringList names;
  } cases[] = {
      {"a group", &categories, "News", "", {"Nova One", QString::fromUtf16(u"כאן 11")}},
      {"the empty key", &categories, "", "", {"Plain", "Odd"}},
      {"a key nobody carries", &categories, "Weather", "", {}},
      {"tokens in any order", &categories, std::nullopt, "one  nova", {"Nova One"}},
      {"hyphen folds to a blank", &categories, std::nullopt, "nova-one", {"Nova One"}},
      {"category text", &categories, std::nullopt, "sports", {"Nova One"}},
      {"first link's country", &categories, std::nullopt, "fr", {"Music Box"}},
      {"group and search", &categories, "News", "11", {QString::fromUtf16(u"כאן 11")}},
      {"pointed Hebrew finds plain",
       &categories,
       std::nullopt,
       QString::fromUtf16(u"כָּאן"),
       {QString::fromUtf16(u"כאן 11")}},
      {"a token in several channels, the last one included",
       &categories,
       std::nullopt,
       "o",
       {"Nova One", "Music Box", "Toons", "Odd"}},
      {"the end of one channel's text and the start of the next's",
       &categories,
       std::nullopt,
       "oddplain",
       {}},
      {"country group", &countries, "US", "", {"Toons"}},
      {"no country", &countries, "", "", {QString::fromUtf16(u"כאן 11"), "Plain"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(names(filterChannels(list, c.group, c.query, *c.keys)), c.names) << c.what;
  }
  // A new list with other channels is searched afresh.
  const auto other =
      std::make_shared<const MergedChannelList>(channelsOf({{.name = "Kino"}, {.name = "Nova"}}));
  EXPECT_EQ(names(filterChannels(other, std::nullopt, "nova", categories)), QStringList{"Nova"});
  // Going back to the first list after searching another shows that results for one list are not
  // served for the other.
  EXPECT_EQ(names(filterChannels(list, std::nullopt, "nova", categories)), QStringList{"Nova One"});
}

TEST_F(ChannelFilterLists, NoFilterPassesTheListThrough) {
  // The comparison is between shared pointers, so the filter must return the very same list
  // object, not an equal copy.
  EXPECT_EQ(filterChannels(list, std::nullopt, "", categories), list);
  // This query normalizes to nothing and so counts as no search.
  EXPECT_EQ(filterChannels(list, std::nullopt, " ?! ", categories), list);
}

// Large lists are searched in pieces side by side; the list shown without a
// search has its index made on the worker pool before the first keystroke.
// Either way a search finds what a look at each channel finds, in list order.
TEST(ChannelFilter, ALargeListIsSearchedWhole) {
  std::vector<Channel> rows;
  // The remainders spread groups and countries independently: odd numbers are in "Odd" and
  // multiples of three are in "fr". So "1819" within FR finds Channel 18192 but not Channel 1819,
  // which does not divide by three.
  for (int i = 0; i < 40000; ++i) {
    rows.push_back(testdata::rowOf({.name = QStringLiteral("Channel %1").arg(i),
                                    .groups = i % 2 ? "Odd" : "Even",
                                    .country = i % 3 ? "de" : "fr"},
                                   i + 1));
  }
  const MergedChannelList merged = mergeChannels(rows, HealthByUrl{});
  const GroupKeyFunction categories(GroupMode::category, nullptr, nullptr);
  const GroupKeyFunction countries(GroupMode::country, nullptr, nullptr);
  struct Case {
    const GroupKeyFunction *keys;
    std::optional<QString> group;
    QString query;
  } cases[] = {
      {&categories, std::nullopt, "channel 8191"},
      {&categories, std::nullopt, "39999"},
      {&categories, std::nullopt, "channel"},
      {&categories, std::nullopt, "0 chan"},
      {&categories, "Odd", "819"},
      {&countries, "FR", "1819"},
  };
  for (const bool shownFirst : {true, false}) {
    // Each round gets its own list object, so the second one starts with a list that has never
    // been passed to the filter.
    const auto list = std::make_shared<const MergedChannelList>(merged);
    if (shownFirst) {
      EXPECT_EQ(filterChannels(list, std::nullopt, "", categories), list);
    }
    for (const Case &c : cases) {
      SCOPED_TRACE((shownFirst ? "shown first, " : "searched at once, ") + c.query.toStdString());
      MergedChannelList expected;
      // Normalizing leaves single blanks and no outer ones, so the split gives no empty tokens for
      // these queries.
      const QStringList tokens = normalizeForSearch(c.query).split(u' ');
      for (const MergedChannelPtr &channel : *list) {
        if (matchesTokens(channel, tokens) && (!c.group || c.keys->contains(channel, *c.group)))
          expected.push_back(channel);
      }
      // Guards against a case that would pass just by comparing two empty lists.
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(*filterChannels(list, c.group, c.query, *c.keys), expected);
    }
  }
}

TEST(ChannelFilter, SearchFindsLinkNamesAndTvgName) {
  auto channel = channelOfRows({{.name = "Main"}, {.name = "Backup Feed"}});
  auto withTvg = std::make_shared<MergedChannel>(*channel);
  // The copied channel still shares its link rows with the first one, so the row is copied before
  // the tvg name is set. Otherwise "secret name" would match both channels instead of one.
  auto row = std::make_shared<Channel>(*withTvg->links.front().channel);
  row->setTvgName(u"Secret_Name");
  withTvg->links.front().channel = row;
  const auto list = std::make_shared<const MergedChannelList>(MergedChannelList{channel, withTvg});
  const GroupKeyFunction keys(GroupMode::category, nullptr, nullptr);
  EXPECT_EQ(filterChannels(list, std::nullopt, "backup", keys)->size(), 2u);
  EXPECT_EQ(filterChannels(list, std::nullopt, "secret name", keys)->size(), 1u);
}

}  // namespace
}  // namespace solvane

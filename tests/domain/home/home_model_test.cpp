// The home page model: content state, featured channel, group rows.
#include "domain/home/home_model.h"

#include "domain/channels/channel_test_data.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

using testdata::RowFields;

std::shared_ptr<const MergedChannelList> listOf(MergedChannelList list) {
  return std::make_shared<const MergedChannelList>(std::move(list));
}

// `n` channels named "<prefix> i" in the given groups.
MergedChannelList make(const QString &prefix, int n, const QString &groups) {
  // Names count from 0, so make("B", 2, "Beta") gives "B 0" and "B 1". The health map is empty, so
  // no link has a known state.
  std::vector<Channel> rows;
  for (int i = 0; i < n; ++i) {
    rows.push_back(testdata::rowOf(
        RowFields{.name = QStringLiteral("%1 %2").arg(prefix).arg(i), .groups = groups}, i + 1));
  }
  return mergeChannels(rows, HealthByUrl{});
}

// Joins the parts in the order given and merges nothing again, so a test decides the order of the
// shown channels by the order of its arguments.
MergedChannelList concat(std::initializer_list<MergedChannelList> parts) {
  MergedChannelList out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// `merged` is passed apart from `shown`, so a test can say that more channels exist than are
// listed: a larger count means that some are hidden.
HomeModel build(const MergedChannelList &shown, std::size_t merged, const MergedChannelList &history = {},
                const MergedChannelList &favorites = {}) {
  const GroupKeyFunction keys(GroupMode::category, nullptr, nullptr);
  HomeInputs in;
  in.shown = listOf(shown);
  in.mergedCount = merged;
  in.continueWatching = listOf(history);
  in.favorites = listOf(favorites);
  in.groups = std::make_shared<const std::vector<GroupInfo>>(groupChannels(shown, keys));
  // This pointer owns nothing: it shares an empty owner and only points at the local `keys`. It
  // holds good until build returns, so the model has to be built before then.
  in.keys = std::shared_ptr<const GroupKeyFunction>(std::shared_ptr<void>(), &keys);
  return buildHomeModel(in);
}

QStringList rowKeys(const HomeModel &m) {
  QStringList out;
  for (const auto &r : m.groupRows) out << r.key;
  return out;
}

TEST(HomeModelTest, ContentAndFeaturedChannel) {
  const MergedChannelList shown = make("Shown", 3, "News");
  const MergedChannelPtr hidden = make("Hidden", 1, "News").front();
  struct Case {
    const char *what;
    MergedChannelList history, favorites;
    MergedChannelPtr hero;
    int heroIndex;
    bool heroInFront;  // put before the shown channels
  };
  const Case cases[] = {
      {"shown only", {}, {}, shown[0], 0, false},
      {"a favourite wins over the shown", {}, {shown[2]}, shown[2], 2, false},
      {"history wins over favourites", {shown[1]}, {shown[2]}, shown[1], 1, false},
      // Hidden by the quality filter: "Watch" still plays it.
      {"hidden history channel", {hidden}, {shown[2]}, hidden, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The count 4 stands for the three shown channels plus the hidden one.
    const HomeModel m = build(shown, 4, c.history, c.favorites);
    EXPECT_EQ(m.content, HomeContent::page);
    // Shared pointers compare by address, so the hero has to be the very channel passed in, not an
    // equal copy.
    EXPECT_EQ(m.hero, c.hero);
    ASSERT_TRUE(m.heroChannels);
    EXPECT_EQ(m.heroIndex, c.heroIndex);
    EXPECT_EQ((*m.heroChannels)[static_cast<std::size_t>(m.heroIndex)], c.hero);
    // A hidden hero is added at the front, giving 3 + 1 = 4 channels with the hero at index 0. A
    // shown hero keeps its place and the size stays 3.
    EXPECT_EQ(m.heroChannels->size(), shown.size() + (c.heroInFront ? 1 : 0));
  }

  EXPECT_EQ(build({}, 0).content, HomeContent::page);  // no sources: the page without channels
  EXPECT_EQ(build({}, 0).hero, nullptr);
  EXPECT_TRUE(build({}, 0).groupRows.empty());
  EXPECT_EQ(build({}, 5, {hidden}).content, HomeContent::qualityEmpty);  // everything hidden
  // Inputs with nothing set mean loading, unlike the empty lists that build passes above.
  EXPECT_EQ(buildHomeModel(HomeInputs{}).content, HomeContent::loading);
}

TEST(HomeModelTest, GroupRows) {
  // Three channels give a row, two do not; a channel of several groups
  // counts in each; "Undefined" and no group give no row.
  const MergedChannelList shown =
      concat({make("A", 3, "Alpha"), make("B", 2, "Beta"), make("C", 1, "Beta;Gamma"), make("D", 1, "Gamma"),
              make("E", 5, "Undefined"), make("F", 4, "")});
  const HomeModel m = build(shown, shown.size());
  // Alpha has 3 channels and Beta 2 + 1 = 3, while Gamma has only 1 + 1 = 2 and is left out.
  EXPECT_EQ(rowKeys(m), (QStringList{"Alpha", "Beta"}));
  ASSERT_EQ(m.groupRows.size(), 2u);
  QStringList beta;
  for (const auto &c : *m.groupRows[1].channels) beta << c->name;
  EXPECT_EQ(beta, (QStringList{"B 0", "B 1", "C 0"}));

  // Fifteen groups of three or more: the ten largest.
  MergedChannelList many;
  // Group g gets 3 + g channels, so the sizes run from 3 to 17 and every group is large enough for
  // a row. The limit of ten then keeps groups 14 down to 5, with 17 down to 8 channels.
  for (int g = 0; g < 15; ++g) {
    const auto part = make(QStringLiteral("G%1").arg(g), 3 + g, QStringLiteral("Group %1").arg(g));
    many.insert(many.end(), part.begin(), part.end());
  }
  QStringList expected;
  for (int g = 14; g >= 5; --g) expected << QStringLiteral("Group %1").arg(g);
  EXPECT_EQ(rowKeys(build(many, many.size())), expected);
}

TEST(HomeModelTest, PlayIndexFindsTheChannelByKeyElseTheFirst) {
  const MergedChannelList list = make("X", 3, "News");
  // The key is read from the list itself, so the test does not depend on how merging builds keys.
  EXPECT_EQ(playIndex(list, list[2]->key), 2);
  EXPECT_EQ(playIndex(list, QStringLiteral("n:absent")), 0);
}

}  // namespace
}  // namespace solvane

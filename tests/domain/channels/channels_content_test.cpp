/*
 * Checks two decisions behind the channels tab: which state the content area shows, and which
 * entries the group list offers. The first is a function of load flags and counts; the second
 * turns group keys and counts into labelled entries with one marked as selected. A last test
 * covers when the extra adult entry appears.
 */
#include "domain/channels/channels_content.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The cases fix an order of precedence. A failure wins even with channels to show, and channels to
// show win over a refresh in progress. With none shown, a list that has not arrived or is
// refreshing counts as loading; only after that do 4 merged channels mean the quality filter hid
// them, and 0 mean there are none.
TEST(ChannelsContent, StateFromTheLists) {
  struct Case {
    const char *what;
    ChannelsContentInputs in;
    ChannelsContent expected;
  } cases[] = {
      {"not arrived", {.loaded = false}, ChannelsContent::loading},
      {"empty while refreshing", {.loaded = true, .merged = 4, .refreshing = true}, ChannelsContent::loading},
      {"all filtered out by quality", {.loaded = true, .merged = 4}, ChannelsContent::qualityEmpty},
      {"nothing at all", {.loaded = true}, ChannelsContent::noChannels},
      {"channels", {.loaded = true, .shown = 3, .merged = 4}, ChannelsContent::grid},
      {"channels while refreshing",
       {.loaded = true, .shown = 3, .merged = 4, .refreshing = true},
       ChannelsContent::grid},
      {"failed before arriving", {.failed = true}, ChannelsContent::failed},
      {"failed with channels shown",
       {.failed = true, .loaded = true, .shown = 3, .merged = 3},
       ChannelsContent::failed},
  };
  for (const Case &c : cases) EXPECT_EQ(channelsContent(c.in), c.expected) << c.what;
}

// The "All" entry comes first with an absent key and the total of 3. Selection compares keys
// exactly, so an absent selection marks "All" while an empty string marks the entry for channels
// without a value, whose label depends on the mode.
TEST(ChannelsContent, GroupEntriesLabelEachMode) {
  const AppLocalizations &en = AppLocalizations::forLanguage(Language::en);
  ChannelMeta meta;
  meta.countries = {{"ZZ", {"Zedland", ""}}};
  meta.langNames = {{"tlh", "Klingon"}};
  const std::vector<GroupInfo> groups = {{"ZZ", 2}, {"", 1}};
  const std::vector<GroupInfo> languages = {{"tlh", 2}, {"", 1}};
  const std::vector<GroupInfo> categories = {{"News", 2}, {"", 1}};

  EXPECT_EQ(
      groupEntries(en, GroupMode::country, groups, 3, QStringLiteral("ZZ"), meta),
      (std::vector<GroupEntry>{
          {std::nullopt, "All", 3, false}, {"ZZ", "Zedland", 2, true}, {"", "Unknown country", 1, false}}));
  EXPECT_EQ(
      groupEntries(en, GroupMode::language, languages, 3, std::nullopt, meta),
      (std::vector<GroupEntry>{
          {std::nullopt, "All", 3, true}, {"tlh", "Klingon", 2, false}, {"", "Unknown language", 1, false}}));
  EXPECT_EQ(groupEntries(en, GroupMode::category, categories, 3, QStringLiteral(""), meta),
            (std::vector<GroupEntry>{
                {std::nullopt, "All", 3, false}, {"News", "News", 2, false}, {"", "Other", 1, true}}));
}

// All three conditions must hold: category mode, still closed, and at least one source. Each
// hidden case breaks just one of them.
TEST(ChannelsContent, AdultEntryOnlyInCategoriesWhileClosedWithSources) {
  struct Case {
    GroupMode mode;
    bool open, hasSources, shown;
  } cases[] = {
      {GroupMode::category, false, true, true},   {GroupMode::category, true, true, false},
      {GroupMode::category, false, false, false}, {GroupMode::country, false, true, false},
      {GroupMode::language, false, true, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(showAdultEntry(c.mode, c.open, c.hasSources), c.shown)
        << static_cast<int>(c.mode) << c.open << c.hasSources;
  }
}

}  // namespace
}  // namespace solvane

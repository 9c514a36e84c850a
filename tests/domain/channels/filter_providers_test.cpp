/*
 * Checks that the providers for group mode, selected group and search text feed the group list and
 * the filtered channels. The scope replaces the channels, sources and metadata with fixed values,
 * so a test only sets the three inputs and reads the results.
 */
#include "domain/channels/channel_filter.h"
#include "domain/graph/channel_providers.h"

#include "domain/channels/channel_test_data.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

using testdata::channelOfRows;

class FilterProviders : public ::testing::Test {
 protected:
  MergedChannelList list{
      channelOfRows({{.name = "Nova", .groups = "News", .tvgId = "nova.il", .sourceId = 7}}),
      channelOfRows({{.name = "Box", .groups = "Music", .country = "fr"}}),
      channelOfRows({{.name = "Plain"}}),
  };
  // The metadata is empty on purpose: the language grouping below can then take "heb" only from
  // the catalogue id of source 7.
  ProviderScope scope{{
      channelsProvider.overrideWithValue(AsyncValue<MergedChannelList>::data(list)),
      sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data([] {
        std::vector<Source> sources(1);
        sources[0].id = 7;
        sources[0].catalogId = "iptvorg-lang-heb";
        return sources;
      }())),
      channelMetaProvider.overrideWith([](Ref &) -> QCoro::Task<std::shared_ptr<const ChannelMeta>> {
        co_return std::make_shared<const ChannelMeta>();
      }),
  }};

  QStringList filteredNames() {
    QStringList names;
    for (const auto &c : *scope.read(filteredChannelsProvider)) names << c->name;
    return names;
  }
};

// The steps build on each other in one scope, so their order matters: the final count of three
// holds only because the mode change dropped the "News" selection and the search was cleared.
TEST_F(FilterProviders, ModeSelectionAndSearch) {
  EXPECT_EQ(scope.read(groupsProvider)->size(), 3u);
  scope.notifier(selectedGroupProvider).set(QStringLiteral("News"));
  EXPECT_EQ(filteredNames(), QStringList{"Nova"});

  // A new mode returns to all groups.
  scope.notifier(groupModeProvider).set(GroupMode::country);
  EXPECT_FALSE(scope.read(selectedGroupProvider)->has_value());
  EXPECT_EQ(*scope.read(groupsProvider), (std::vector<GroupInfo>{{"FR", 1}, {"IL", 1}, {"", 1}}));

  scope.notifier(groupModeProvider).set(GroupMode::language);
  scope.flush();
  // Only "Nova" comes from source 7; the other two rows keep the default source 1, which has no
  // language, and share the empty key.
  EXPECT_EQ(*scope.read(groupsProvider), (std::vector<GroupInfo>{{"heb", 1}, {"", 2}}));

  scope.notifier(searchQueryProvider).set(QStringLiteral("BOX"));
  EXPECT_EQ(filteredNames(), QStringList{"Box"});
  scope.notifier(searchQueryProvider).set(QString());
  EXPECT_EQ(scope.read(filteredChannelsProvider)->size(), 3u);
}

}  // namespace
}  // namespace solvane

/*
 * Connects the grouping and search functions to the provider graph. The mode, and in language mode
 * the metadata and source languages, give one key function; together with the current channels it
 * feeds both the group list and the filtered list, which thus share its cache.
 */
#include "domain/channels/channel_filter.h"
#include "domain/graph/channel_providers.h"

namespace solvane {

namespace {

// Without a value the list is empty rather than null, so groupsProvider can dereference it.
std::shared_ptr<const MergedChannelList> currentChannels(Ref &ref) {
  const auto channels = ref.watch(channelsProvider);
  return channels.hasValue() ? channels.value() : std::make_shared<const MergedChannelList>();
}

}  // namespace

const Provider<SourceLanguages> _sourceLanguageProvider("sourceLanguages", [](Ref &ref) {
  const auto sources = ref.watch(sourcesProvider);
  return sources.hasValue() ? sourceLanguagesOf(*sources) : SourceLanguages{};
});

const Provider<std::shared_ptr<const GroupKeyFunction>> groupKeysProvider("groupKeys", [](Ref &ref) {
  const GroupMode mode = ref.watch(groupModeProvider);
  std::shared_ptr<const ChannelMeta> meta;
  std::shared_ptr<const SourceLanguages> languages;
  // Watched in language mode only, so that the other modes neither ask for the metadata nor get a
  // new key function, with an empty cache, when the sources change.
  if (mode == GroupMode::language) {
    const auto loaded = ref.watch(channelMetaProvider);
    if (loaded.hasValue()) meta = *loaded.value();
    languages = ref.watch(_sourceLanguageProvider);
  }
  return std::make_shared<const GroupKeyFunction>(mode, std::move(meta), std::move(languages));
});

const Provider<std::vector<GroupInfo>> groupsProvider("groups", [](Ref &ref) {
  const auto channels = currentChannels(ref);
  return groupChannels(*channels, *ref.watch(groupKeysProvider));
});

const Provider<std::shared_ptr<const MergedChannelList>> filteredChannelsProvider(
    "filteredChannels", [](Ref &ref) {
      return filterChannels(currentChannels(ref), *ref.watch(selectedGroupProvider),
                            *ref.watch(searchQueryProvider), *ref.watch(groupKeysProvider));
    });

}  // namespace solvane

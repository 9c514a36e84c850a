#pragma once

// Grouping and search over the merged channel list: the group keys of a
// channel in each grouping mode, the group list with its counts, the search
// folding and the filtered list, and the state providers behind the channels
// tab (mode, selected group, search text). Nothing here is stored.

#include "data/channels/channel_merge.h"
#include "data/meta/channel_meta.h"
#include "domain/providers/provider.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace solvane {

enum class GroupMode { category, country, language };

// "GroupMode.category", "GroupMode.country", "GroupMode.language".
[[nodiscard]] QString groupModeText(GroupMode mode);

struct GroupInfo {
  QString key;  // empty: the channels without a key in this mode
  int count = 0;
  bool operator==(const GroupInfo &) const = default;
};

using SourceLanguages = QHash<std::int64_t, QString>;  // source id -> language code

// Every function below gives at least one key; the empty key stands for none.
[[nodiscard]] QStringList groupsOf(const MergedChannel &channel);
[[nodiscard]] QStringList countriesOf(const MergedChannel &channel);
[[nodiscard]] QStringList languagesOf(const MergedChannel &channel, const ChannelMeta &meta,
                                      const SourceLanguages &sourceLanguages);

// Lower-cased, without Hebrew points and Arabic diacritics, every run of
// blanks and common punctuation made one blank, trimmed.
[[nodiscard]] QString normalizeForSearch(const QString &text);

// The folded search text of a channel: the one its merge made, else made now.
[[nodiscard]] QString channelHaystack(const MergedChannelPtr &channel);
// True when every token is a substring of the channel's haystack.
[[nodiscard]] bool matchesTokens(const MergedChannelPtr &channel, const QStringList &tokens);

// The group keys of a channel in one mode. Country and language keys are
// cached per merged-channel object for the life of this value (entries go
// with their objects), so one value serves a whole merge.
class GroupKeyFunction {
 public:
  GroupKeyFunction(GroupMode mode, std::shared_ptr<const ChannelMeta> meta,
                   std::shared_ptr<const SourceLanguages> sourceLanguages);
  ~GroupKeyFunction();
  GroupKeyFunction(const GroupKeyFunction &) = delete;
  GroupKeyFunction &operator=(const GroupKeyFunction &) = delete;

  [[nodiscard]] GroupMode mode() const { return mode_; }
  [[nodiscard]] QStringList operator()(const MergedChannelPtr &channel) const;
  // operator()(channel).contains(key); category keys without building the list.
  [[nodiscard]] bool contains(const MergedChannelPtr &channel, const QString &key) const;

 private:
  struct Cache;
  GroupMode mode_;
  std::shared_ptr<const ChannelMeta> meta_;
  std::shared_ptr<const SourceLanguages> sourceLanguages_;
  std::unique_ptr<Cache> cache_;
};

// Counts per key, the empty key last, then by count (greater first), then
// by key in code-unit order.
[[nodiscard]] std::vector<GroupInfo> groupChannels(const MergedChannelList &channels,
                                                   const GroupKeyFunction &keys);

// The channels of the selected group (none: all) matching the search text,
// in list order. With no group and a search that folds to nothing, the very
// list given.
[[nodiscard]] std::shared_ptr<const MergedChannelList> filterChannels(
    const std::shared_ptr<const MergedChannelList> &channels, const std::optional<QString> &selectedGroup,
    const QString &query, const GroupKeyFunction &keys);

// Source ids of catalogue sources "iptvorg-lang-<code>" mapped to the code.
[[nodiscard]] SourceLanguages sourceLanguagesOf(const std::vector<Source> &sources);

// ---------------------------------------------------------------------------
// State providers.

class GroupModeController : public Notifier<GroupMode> {
 public:
  // Makes `mode` current and returns to all groups.
  void set(GroupMode mode);

 protected:
  GroupMode build() override { return GroupMode::category; }
};

// The selected group key; none for all groups. Written directly by its users.
class SelectedGroup : public Notifier<std::optional<QString>> {
 public:
  void set(std::optional<QString> key) { setState(std::move(key)); }

 protected:
  std::optional<QString> build() override { return std::nullopt; }
};

// The search text as typed.
class SearchQuery : public Notifier<QString> {
 public:
  void set(QString text) { setState(std::move(text)); }

 protected:
  QString build() override { return {}; }
};

extern const NotifierProvider<GroupModeController> groupModeProvider;
extern const NotifierProvider<SelectedGroup> selectedGroupProvider;
extern const NotifierProvider<SearchQuery> searchQueryProvider;
// The channel metadata, loaded at first use and kept.
extern const FutureProvider<std::shared_ptr<const ChannelMeta>> channelMetaProvider;
extern const Provider<SourceLanguages> _sourceLanguageProvider;
extern const Provider<std::shared_ptr<const GroupKeyFunction>> groupKeysProvider;
extern const Provider<std::vector<GroupInfo>> groupsProvider;
extern const Provider<std::shared_ptr<const MergedChannelList>> filteredChannelsProvider;

}  // namespace solvane

#pragma once

// What the channels tab shows, apart from its controller: the content state,
// the group entries with their labels, and whether the adult entry shows.

#include "data/meta/channel_meta.h"
#include "domain/channels/channel_filter.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace solvane {

enum class ChannelsContent { loading, qualityEmpty, noChannels, grid, failed };

struct ChannelsContentInputs {
  bool failed = false;     // a list the tab shows could not be read
  bool loaded = false;     // the channel list has arrived
  std::size_t shown = 0;   // channels that pass the quality rules
  std::size_t merged = 0;  // channels before the quality rules
  bool refreshing = false;
};

// A failure wins; an empty list while sources refresh still counts as
// loading; an empty list of a non-empty merged one is the quality rules'.
[[nodiscard]] ChannelsContent channelsContent(const ChannelsContentInputs &in);

// The label of a group key in `mode`: "All" for none, category names by
// their table, countries and languages by their names in the interface
// language (the metadata's when known), the empty key as the mode's
// "unknown" entry.
[[nodiscard]] QString groupLabel(const AppLocalizations &l, GroupMode mode, const std::optional<QString> &key,
                                 const ChannelMeta &meta);

struct GroupEntry {
  std::optional<QString> key;  // none: all groups
  QString label;
  int count = 0;
  bool selected = false;
  bool operator==(const GroupEntry &) const = default;
};

// "All" (with `total` channels) first, then the groups in their order.
[[nodiscard]] std::vector<GroupEntry> groupEntries(const AppLocalizations &l, GroupMode mode,
                                                   const std::vector<GroupInfo> &groups, int total,
                                                   const std::optional<QString> &selected,
                                                   const ChannelMeta &meta);

// The adult entry shows in the category mode while the section is closed
// and has sources.
[[nodiscard]] bool showAdultEntry(GroupMode mode, bool sectionOpen, bool hasAdultSources);

}  // namespace solvane

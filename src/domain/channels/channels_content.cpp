/*
 * Decides what the channels tab shows and builds the labelled entries of its group list, taking
 * all it needs as arguments.
 */
#include "domain/channels/channels_content.h"

#include "domain/channels/group_names.h"
#include "domain/channels/locale_names.h"

namespace solvane {

ChannelsContent channelsContent(const ChannelsContentInputs &in) {
  // The order matters: a failure wins over everything, and an empty list during a refresh counts
  // as loading, not as empty. With 40 merged and 0 shown the result is qualityEmpty, with 0 merged
  // noChannels.
  if (in.failed) return ChannelsContent::failed;
  if (!in.loaded || (in.shown == 0 && in.refreshing)) return ChannelsContent::loading;
  if (in.shown == 0) return in.merged > 0 ? ChannelsContent::qualityEmpty : ChannelsContent::noChannels;
  return ChannelsContent::grid;
}

QString groupLabel(const AppLocalizations &l, GroupMode mode, const std::optional<QString> &key,
                   const ChannelMeta &meta) {
  // No key stands for all groups and is named the same way in each mode; past this line the key
  // can be dereferenced.
  if (mode == GroupMode::category || !key) return groupDisplayName(l, key);
  if (key->isEmpty()) {
    return l.text(mode == GroupMode::country ? QStringLiteral("groupUnknownCountry")
                                             : QStringLiteral("groupUnknownLanguage"));
  }
  return mode == GroupMode::country ? countryLabel(l.localeName(), *key, meta)
                                    : languageLabel(l.localeName(), *key, meta);
}

std::vector<GroupEntry> groupEntries(const AppLocalizations &l, GroupMode mode,
                                     const std::vector<GroupInfo> &groups, int total,
                                     const std::optional<QString> &selected, const ChannelMeta &meta) {
  std::vector<GroupEntry> out;
  out.reserve(groups.size() + 1);
  // Differs from the group with the empty key, which holds the channels without one. The total is
  // passed in, as a channel with several keys is counted in several groups.
  out.push_back({std::nullopt, groupLabel(l, mode, std::nullopt, meta), total, !selected.has_value()});
  for (const GroupInfo &g : groups) {
    out.push_back({g.key, groupLabel(l, mode, g.key, meta), g.count, selected && *selected == g.key});
  }
  return out;
}

bool showAdultEntry(GroupMode mode, bool sectionOpen, bool hasAdultSources) {
  return mode == GroupMode::category && !sectionOpen && hasAdultSources;
}

}  // namespace solvane

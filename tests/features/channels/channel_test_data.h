#pragma once

// Merged channels made from plain rows, for the channels tab tests.

#include "data/health/channel_merge.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

namespace solvane::testdata {

struct RowSpec {
  QString name;
  std::optional<QString> groups = std::nullopt;
  std::optional<QString> tvgId = std::nullopt;
  std::optional<QString> country = std::nullopt;
  std::optional<QString> language = std::nullopt;
  std::int64_t sourceId = 1;
  std::optional<QString> logo = std::nullopt;
};

inline Channel rowOf(const RowSpec &spec, int n) {
  Channel row;
  row.id = n;
  row.sourceId = spec.sourceId;
  row.position = n;
  row.name = spec.name;
  row.url = QStringLiteral("http://127.0.0.1/stream/%1").arg(n);
  row.tvgId = spec.tvgId;
  row.groupTitle = spec.groups;
  row.country = spec.country;
  row.language = spec.language;
  row.logo = spec.logo;
  return row;
}

// One merged channel per spec (distinct names give distinct keys).
inline MergedChannelList channelsOf(std::initializer_list<RowSpec> specs) {
  std::vector<Channel> rows;
  int n = 0;
  for (const RowSpec &s : specs) rows.push_back(rowOf(s, ++n));
  return mergeChannels(rows, HealthByUrl{});
}

// One merged channel made of several rows (links, best first) as given;
// name, logo and groups from the first row.
inline MergedChannelPtr channelOfRows(std::initializer_list<RowSpec> specs) {
  auto channel = std::make_shared<MergedChannel>();
  int n = 0;
  for (const RowSpec &s : specs) {
    channel->links.push_back(StreamLink{std::make_shared<const Channel>(rowOf(s, ++n)), nullptr});
  }
  const Channel &best = *channel->links.front().channel;
  channel->key = QStringLiteral("n:") + best.name.toLower();
  channel->name = best.name;
  channel->logo = best.logo;
  channel->groups = best.groupTitle;
  return channel;
}

}  // namespace solvane::testdata

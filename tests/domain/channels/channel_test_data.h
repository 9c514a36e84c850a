#pragma once

// Merged channels made from plain rows, for the channels tab tests.

#include "data/channels/channel_merge.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

namespace solvane::testdata {

struct RowFields {
  QString name;
  std::optional<QString> groups = std::nullopt;
  std::optional<QString> tvgId = std::nullopt;
  std::optional<QString> country = std::nullopt;
  std::optional<QString> language = std::nullopt;
  std::int64_t sourceId = 1;
  std::optional<QString> logo = std::nullopt;
};

inline Channel rowOf(const RowFields &fields, int n) {
  Channel row;
  row.id = n;
  row.sourceId = fields.sourceId;
  row.position = n;
  row.setName(fields.name);
  row.setUrl(QStringLiteral("http://127.0.0.1/stream/%1").arg(n));
  row.setTvgId(fields.tvgId);
  row.groupTitle = fields.groups;
  row.country = fields.country;
  row.language = fields.language;
  row.setLogo(fields.logo);
  return row;
}

// One merged channel per row (distinct names give distinct keys).
inline MergedChannelList channelsOf(std::initializer_list<RowFields> wanted) {
  std::vector<Channel> rows;
  int n = 0;
  for (const RowFields &s : wanted) rows.push_back(rowOf(s, ++n));
  return mergeChannels(rows, HealthByUrl{});
}

// One merged channel made of several rows (links, best first) as given;
// name, logo and groups from the first row.
inline MergedChannelPtr channelOfRows(std::initializer_list<RowFields> wanted) {
  auto channel = std::make_shared<MergedChannel>();
  int n = 0;
  for (const RowFields &s : wanted) {
    channel->links.push_back(StreamLink{std::make_shared<const Channel>(rowOf(s, ++n)), nullptr});
  }
  const Channel &best = *channel->links.front().channel;
  channel->key = QStringLiteral("n:") + best.name().toString().toLower();
  channel->name = best.name().toString();
  channel->logo = best.sharedText(channelcolumns::kLogo);
  channel->groups = best.groupTitle;
  return channel;
}

}  // namespace solvane::testdata

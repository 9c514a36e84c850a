#include "domain/home/home_model.h"

#include <QHash>
#include <QStringView>

#include <algorithm>

namespace solvane {

namespace {

const std::shared_ptr<const MergedChannelList> &noChannels() {
  static const auto none = std::make_shared<const MergedChannelList>();
  return none;
}

std::shared_ptr<const MergedChannelList> orNone(const std::shared_ptr<const MergedChannelList> &list) {
  return list ? list : noChannels();
}

std::vector<HomeGroupRow> groupRowsOf(const HomeInputs &in) {
  std::vector<HomeGroupRow> rows;
  if (!in.groups || !in.keys) return rows;
  // The counts are those of the shown channels under the same keys, so the
  // rows to take are known before the channels are walked.
  std::vector<MergedChannelList> members;
  for (const GroupInfo &g : *in.groups) {
    if (static_cast<int>(rows.size()) == kHomeMaxGroupRows) break;
    if (g.key.isEmpty() || g.count < kHomeMinGroupChannels) continue;
    rows.push_back({g.key, nullptr});
    members.emplace_back().reserve(static_cast<std::size_t>(g.count));
  }
  if (rows.empty()) return rows;
  // One pass: each channel's keys are looked up among the taken groups.
  QHash<QStringView, std::size_t> taken;
  for (std::size_t i = 0; i < rows.size(); ++i) taken.insert(QStringView(rows[i].key), i);
  const auto add = [&](QStringView key, const MergedChannelPtr &c) {
    const auto it = taken.constFind(key);
    if (it == taken.constEnd()) return;
    MergedChannelList &m = members[*it];
    if (m.empty() || m.back() != c) m.push_back(c);  // a category named twice
  };
  const bool category = in.keys->mode() == GroupMode::category;
  for (const MergedChannelPtr &c : *in.shown) {
    if (category) {
      // The category keys as groupsOf gives them, without building the list
      // ("undefined" and the empty key are never taken).
      if (!c->groups) continue;
      for (const QStringView part : QStringView(*c->groups).tokenize(u';')) add(part.trimmed(), c);
    } else {
      for (const QString &key : (*in.keys)(c)) add(key, c);
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].channels = std::make_shared<const MergedChannelList>(std::move(members[i]));
  }
  // A group list from another channel list than `shown` could name fewer.
  std::erase_if(rows, [](const HomeGroupRow &r) {
    return static_cast<int>(r.channels->size()) < kHomeMinGroupChannels;
  });
  return rows;
}

}  // namespace

int playIndex(const MergedChannelList &channels, const QString &key) {
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (channels[i]->key == key) return static_cast<int>(i);
  }
  return 0;
}

HomeModel buildHomeModel(const HomeInputs &in) {
  HomeModel out;
  if (!in.shown) return out;
  if (in.shown->empty() && in.mergedCount > 0) {
    out.content = HomeContent::qualityEmpty;
    return out;
  }
  out.content = HomeContent::page;
  out.continueWatching = orNone(in.continueWatching);
  out.favorites = orNone(in.favorites);
  if (!out.continueWatching->empty()) {
    out.hero = out.continueWatching->front();
  } else if (!out.favorites->empty()) {
    out.hero = out.favorites->front();
  } else if (!in.shown->empty()) {
    out.hero = in.shown->front();
  }
  if (out.hero) {
    const auto found = std::find_if(in.shown->begin(), in.shown->end(),
                                    [&](const MergedChannelPtr &c) { return c->key == out.hero->key; });
    if (found != in.shown->end()) {
      out.heroChannels = in.shown;
      out.heroIndex = static_cast<int>(found - in.shown->begin());
    } else {
      MergedChannelList list;
      list.reserve(in.shown->size() + 1);
      list.push_back(out.hero);
      list.insert(list.end(), in.shown->begin(), in.shown->end());
      out.heroChannels = std::make_shared<const MergedChannelList>(std::move(list));
      out.heroIndex = 0;
    }
  }
  out.groupRows = groupRowsOf(in);
  return out;
}

}  // namespace solvane

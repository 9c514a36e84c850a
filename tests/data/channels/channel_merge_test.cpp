#include "data/channels/channel_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace solvane;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

Channel row(const char *name, const char *url, const char *tvgId = nullptr, const char *group = nullptr,
            const char *logo = nullptr) {
  Channel c;
  c.setName(QString::fromUtf8(name));
  c.setUrl(QString::fromUtf8(url));
  if (tvgId) c.setTvgId(QString::fromUtf8(tvgId));
  if (group) c.groupTitle = QString::fromUtf8(group);
  if (logo) c.setLogo(QString::fromUtf8(logo));
  return c;
}

StreamHealthData health(const char *url, const char *status, std::optional<std::int64_t> height = {},
                        std::optional<std::int64_t> responseMs = {}) {
  StreamHealthData h;
  h.url = QString::fromUtf8(url);
  h.status = QString::fromUtf8(status);
  h.height = height;
  h.responseMs = responseMs;
  return h;
}

HealthByUrl healthMap(std::initializer_list<StreamHealthData> items) {
  HealthByUrl map;
  for (const StreamHealthData &h : items) map.insert(h.url, h);
  return map;
}

QStringList urlsOf(const MergedChannel &c) {
  QStringList out;
  for (const StreamLink &l : c.links) out << l.channel->url().toString();
  return out;
}

}  // namespace

TEST(HealthStatusCodes, RoundTrip) {
  struct Case {
    QString code;
    std::optional<HealthStatus> status;
  } cases[] = {
      {u"ok"_qs, HealthStatus::ok},           {u"slow"_qs, HealthStatus::slow},
      {u"dead"_qs, HealthStatus::dead},       {u"geo_blocked"_qs, HealthStatus::geoBlocked},
      {u"unknown"_qs, HealthStatus::unknown}, {u"Dead"_qs, std::nullopt},
      {u"geoBlocked"_qs, std::nullopt},       {u""_qs, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(HealthStatus::fromCode(c.code), c.status) << c.code.toStdString();
    if (c.status) {
      EXPECT_EQ(c.status->code(), c.code);
    }
  }
  EXPECT_EQ(HealthStatus::fromCode(std::optional<QString>()), std::nullopt);
  EXPECT_TRUE(HealthStatus(HealthStatus::geoBlocked).isBroken());
  EXPECT_FALSE(HealthStatus(HealthStatus::unknown).isBroken());
}

TEST(ChannelMerge, Keys) {
  struct Case {
    Channel row;
    const char *key;
  } cases[] = {
      {row("Nova HD", "http://a/1"), "n:nova"},
      {row("Anything", "http://a/2", "Nova.us@HD"), "nova.us"},
      {row("Anything", "http://a/3", " nova.us"), "nova.us"},
      {row("Sport 2 (1080p) [Geo]", "http://a/4", "   "), "n:sport2"},
      {row("4K", "http://a/5"), "u:http://a/5"},
      {row("4K", "http://a/6"), "u:http://a/6"},
      // An id with nothing before "@" must not gather unrelated channels.
      {row("Kan 11", "http://a/7", "@SD"), "n:kan11"},
      {row("HD", "http://a/8", "@SD"), "u:http://a/8"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mergeKey(c.row), QString::fromUtf8(c.key)) << c.row.url().toString().toStdString();
}

TEST(ChannelMerge, DisplayNames) {
  struct Case {
    const char *name;
    const char *shown;
  } cases[] = {
      {"[VIP] Channel One (1080p) Ⓖ", "Channel One"},
      {"[VIP]", "[VIP]"},
      {"  News ( 1080i )  Live Ⓨ ", "News Live"},
      {"Film (720P)", "Film (720P)"},
      {"Film\t (720p)", "Film"},
      {"   ", ""},
      // No-break and other Unicode spaces are white space too.
      {"\xC2\xA0News\xC2\xA0\xC2\xA0Live\xE2\x80\xAF", "News Live"},
      {"Film (\xC2\xA0"
       "720p\xE3\x80\x80)",
       "Film"},
      {"\xEF\xBB\xBFOne\xEF\xBB\xBF Two", "One Two"},
      {"\xC2\xA0\xE2\x80\x83", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(cleanDisplayName(QString::fromUtf8(c.name)), QString::fromUtf8(c.shown)) << c.name;
  // A merged channel shows the same.
  const MergedChannelList merged =
      mergeChannels({row("[VIP] Channel One", "http://a"), row("Plain", "http://b")}, HealthByUrl());
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0]->name, u"Channel One"_qs);
  EXPECT_EQ(merged[1]->name, u"Plain"_qs);
}

TEST(ChannelMerge, FoldsRowsInFirstSeenOrder) {
  EXPECT_TRUE(mergeChannels(std::vector<Channel>(), HealthByUrl()).empty());
  EXPECT_TRUE(mergeChannels(std::vector<ChannelRef>(), nullptr).empty());

  const std::vector<Channel> rows = {
      row("Nova HD", "http://a/nova", nullptr, "News; Sports"),
      row("Other", "http://a/other", "other.uk", nullptr, "http://l/other.png"),
      row("Nova", "http://b/nova", nullptr, "news;;Kids", "http://l/nova.png"),
      row("Renamed", "http://a/nova", "x.us"),  // only Nova's address: the same stream again
      row("4K", "http://c/1"),
      row("4K", "http://c/2"),
      row("Kan 11", "http://d/1", "@SD"),
      row("Kan 11 HD", "http://d/2", "@HD"),
  };
  const MergedChannelList merged = mergeChannels(rows, {});
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[0]->key, u"n:nova"_qs);
  EXPECT_EQ(urlsOf(*merged[0]), (QStringList{u"http://a/nova"_qs, u"http://b/nova"_qs}));
  EXPECT_EQ(merged[0]->groups, u"News;Sports;news;Kids"_qs);
  EXPECT_EQ(merged[0]->name, u"Nova HD"_qs);
  EXPECT_EQ(merged[0]->logo, u"http://l/nova.png"_qs);  // first present logo
  EXPECT_EQ(merged[1]->key, u"other.uk"_qs);
  EXPECT_FALSE(merged[1]->groups);
  EXPECT_EQ(merged[2]->key, u"u:http://c/1"_qs);
  EXPECT_EQ(merged[3]->key, u"u:http://c/2"_qs);
  EXPECT_EQ(merged[4]->key, u"n:kan11"_qs);
  EXPECT_EQ(merged[4]->links.size(), 2u);
  EXPECT_FALSE(merged[4]->tvgName());
}

// Every channel keeps each address of its own rows; only a channel that adds
// no address to those listed before it is left out.
TEST(ChannelMerge, SharedAddresses) {
  struct Case {
    const char *what;
    std::vector<Channel> rows;
    HealthByUrl health;
    std::vector<std::pair<const char *, QStringList>> channels;  // key, links
  } cases[] = {
      {"second link is another channel's",
       {row("A", "http://a/1"), row("B", "http://b/1"), row("B", "http://a/1")},
       {},
       {{"n:a", {u"http://a/1"_qs}}, {"n:b", {u"http://b/1"_qs, u"http://a/1"_qs}}}},
      {"first link is another channel's",
       {row("A", "http://a/1"), row("B", "http://a/1"), row("B", "http://b/1")},
       {},
       {{"n:a", {u"http://a/1"_qs}}, {"n:b", {u"http://a/1"_qs, u"http://b/1"_qs}}}},
      {"a shared link is ranked like any other",
       {row("A", "http://a/1"), row("B", "http://b/1"), row("B", "http://a/1")},
       healthMap({health("http://a/1", "ok", 1080), health("http://b/1", "ok", 720)}),
       {{"n:a", {u"http://a/1"_qs}}, {"n:b", {u"http://a/1"_qs, u"http://b/1"_qs}}}},
      {"only link is another channel's",
       {row("A", "http://a/1"), row("B", "http://a/1")},
       {},
       {{"n:a", {u"http://a/1"_qs}}}},
      {"every link belongs to earlier channels",
       {row("A", "http://a/1"), row("C", "http://c/1"), row("B", "http://c/1"), row("B", "http://a/1")},
       {},
       {{"n:a", {u"http://a/1"_qs}}, {"n:c", {u"http://c/1"_qs}}}},
      {"earlier means the channel listed first, not the row",
       {row("B", "http://b/1"), row("A", "http://a/1"), row("B", "http://a/1")},
       {},
       {{"n:b", {u"http://b/1"_qs, u"http://a/1"_qs}}}},
      {"one address twice in a channel is one link",
       {row("A", "http://a/1"), row("A HD", "http://a/1"), row("A", "http://a/2")},
       {},
       {{"n:a", {u"http://a/1"_qs, u"http://a/2"_qs}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const MergedChannelList merged = mergeChannels(c.rows, c.health);
    ASSERT_EQ(merged.size(), c.channels.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
      EXPECT_EQ(merged[i]->key, QString::fromUtf8(c.channels[i].first));
      EXPECT_EQ(urlsOf(*merged[i]), c.channels[i].second);
    }
  }
}

TEST(ChannelMerge, RanksLinksAndFollowsTheBest) {
  const std::vector<Channel> rows = {
      row("Nova (720p)", "http://a/720", "nova.us", nullptr, "http://l/a.png"),
      row("Nova [B]", "http://a/1080", "nova.us", nullptr, ""),
      row("Nova", "http://a/2160", "nova.us"),
      row("Nova", "http://a/never", "nova.us"),
      row("Nova", "http://a/unknown", "nova.us"),
      row("Nova", "http://a/geo", "nova.us"),
      row("Nova", "http://a/dead", "nova.us"),
  };
  const HealthByUrl h = healthMap({
      health("http://a/720", "ok", 720, 900),
      health("http://a/1080", "ok", 1080, 2000),
      health("http://a/2160", "slow", 2160),
      health("http://a/unknown", "unknown"),
      health("http://a/geo", "geo_blocked"),
      health("http://a/dead", "dead", 4320),
  });
  const MergedChannelList merged = mergeChannels(rows, h);
  ASSERT_EQ(merged.size(), 1u);
  const MergedChannel &c = *merged[0];
  EXPECT_EQ(urlsOf(c),
            (QStringList{u"http://a/1080"_qs, u"http://a/720"_qs, u"http://a/2160"_qs, u"http://a/never"_qs,
                         u"http://a/unknown"_qs, u"http://a/geo"_qs, u"http://a/dead"_qs}));
  EXPECT_EQ(c.name, u"Nova"_qs);
  EXPECT_EQ(c.logo, u""_qs);  // an empty logo of the best row counts as present
  EXPECT_EQ(c.tvgId(), u"nova.us"_qs);
  EXPECT_EQ(c.bestHeight(), 2160);
}

TEST(ChannelMerge, CompareLinks) {
  const auto link = [](std::optional<StreamHealthData> h) {
    return StreamLink{std::make_shared<const Channel>(row("x", "http://x")),
                      h ? std::make_shared<const StreamHealthData>(*h) : nullptr};
  };
  struct Case {
    StreamLink a;
    StreamLink b;
    int sign;
  } cases[] = {
      // never checked ranks ahead of unknown
      {link(std::nullopt), link(health("u", "unknown")), -1},
      {link(health("u", "bogus")), link(health("u", "unknown")), -1},
      {link(health("u", "ok", 720, 900)), link(health("u", "ok", 1080, 2000)), 1},
      {link(health("u", "ok", 2160)), link(health("u", "slow", 2160)), -1},
      // no height and height 0 tie; then the faster first
      {link(health("u", "ok", std::nullopt, 500)), link(health("u", "ok", 0, 400)), 1},
      {link(health("u", "ok", 720)), link(health("u", "ok", 720, 5000)), 1},
      {link(health("u", "ok", 720, 100)), link(health("u", "ok", 720, 100)), 0},
      {link(health("u", "geo_blocked")), link(health("u", "dead")), -1},
  };
  for (const Case &c : cases) {
    const int got = compareLinks(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign);
  }
  EXPECT_EQ(statusRank(std::nullopt), 2);
  EXPECT_EQ(statusRank(HealthStatus::dead), 5);
}

TEST(ChannelMerge, HeightsAndBroken) {
  const auto channel = [](std::initializer_list<StreamHealthData> hs, int unchecked = 0) {
    std::vector<Channel> rows;
    for (const StreamHealthData &h : hs) rows.push_back(row("Same", h.url.toUtf8().constData()));
    for (int i = 0; i < unchecked; ++i)
      rows.push_back(row("Same", QByteArray("http://never/" + QByteArray::number(i)).constData()));
    return mergeChannels(rows, healthMap(hs)).front();
  };
  const auto mixed = channel(
      {health("http://1", "dead", 2160), health("http://2", "ok", 720), health("http://3", "unknown", 1080)});
  EXPECT_EQ(mixed->bestHeight(), 1080);
  EXPECT_FALSE(mixed->allBroken());
  EXPECT_EQ(channel({health("http://1", "ok")})->bestHeight(), std::nullopt);
  EXPECT_EQ(channel({health("http://1", "ok", 0)})->bestHeight(), 0);
  EXPECT_FALSE(channel({health("http://1", "dead")}, 1)->allBroken());
  EXPECT_TRUE(channel({health("http://1", "dead"), health("http://2", "geo_blocked")})->allBroken());
}

TEST(ChannelMerge, QualityRules) {
  const auto link = [](std::optional<StreamHealthData> h) {
    return StreamLink{std::make_shared<const Channel>(row("x", "http://x")),
                      h ? std::make_shared<const StreamHealthData>(*h) : nullptr};
  };
  struct Case {
    StreamLink link;
    QualityRules rules;
    bool passes;
  } cases[] = {
      {link(health("u", "ok")), {720, 3000}, false},
      {link(health("u", "ok")), {0, 3000}, true},
      {link(health("u", "ok", 720, 3000)), {720, 3000}, true},
      {link(health("u", "ok", 720, 3001)), {720, 3000}, false},
      {link(health("u", "ok", 1080)), {-1, 10}, true},
      {link(health("u", "ok", 480)), {720, 3000}, false},
      // slow is past the checker's 3 s; the load-time setting decides
      {link(health("u", "slow", 1080, 4000)), {0, 5000}, true},
      {link(health("u", "slow", 1080, 7999)), {1080, 8000}, true},
      {link(health("u", "slow", 1080, 4000)), {0, 2500}, false},
      {link(health("u", "slow", 480, 4000)), {720, 5000}, false},
      {link(health("u", "slow", 1080)), {0, 5000}, false},
      {link(health("u", "unknown")), {0, 3000}, false},
      {link(std::nullopt), {0, 3000}, false},
  };
  for (const Case &c : cases) {
    const StreamHealthData *h = c.link.health.get();
    EXPECT_EQ(linkQualifies(c.link, c.rules), c.passes)
        << (h ? h->status.toStdString() : "never checked") << " " << (h ? h->responseMs.value_or(-1) : -1)
        << " ms, rules " << c.rules.minHeight << "/" << c.rules.maxLoadMs;
  }
}

TEST(ChannelMerge, KeepQualityLinks) {
  const std::vector<Channel> rows = {
      row("Best [A]", "http://a/1", "q.us", nullptr, "http://l/1.png"),
      row("Other", "http://a/2", "q.us"),
  };
  const QualityRules rules{720, 3000};
  const auto merge = [&](std::initializer_list<StreamHealthData> hs) {
    return mergeChannels(rows, healthMap(hs)).front();
  };

  const auto all = merge({health("http://a/1", "ok", 1080, 100), health("http://a/2", "ok", 720, 200)});
  EXPECT_EQ(keepQualityLinks(all, rules), all);

  EXPECT_EQ(keepQualityLinks(merge({health("http://a/1", "dead")}), rules), nullptr);

  const auto some = merge({health("http://a/1", "ok", 1080, 9000), health("http://a/2", "ok", 720, 200)});
  const auto kept = keepQualityLinks(some, rules);
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept, some);
  EXPECT_EQ(urlsOf(*kept), QStringList{u"http://a/2"_qs});
  // name and logo stay those of the former best link
  EXPECT_EQ(kept->name, u"Best"_qs);
  EXPECT_EQ(kept->logo, u"http://l/1.png"_qs);
  EXPECT_EQ(kept->key, some->key);
  EXPECT_EQ(some->links.size(), 2u);
}

TEST(ChannelMerge, SameRowsWithNewHealthAreRankedAgain) {
  auto rows = std::make_shared<const std::vector<Channel>>(std::vector<Channel>{
      row("Nova [A]", "http://a/1", "nova.us", nullptr, "http://l/a.png"),
      row("Nova [B]", "http://a/2", "nova.us"),
      row("Other", "http://b/1", "other.us"),
  });
  const std::vector<ChannelRef> refs = channelRefs(rows);
  MergeCache cache;
  const auto first = std::make_shared<const HealthByUrl>(
      healthMap({health("http://a/1", "ok", 1080), health("http://b/1", "ok")}));
  const auto second = std::make_shared<const HealthByUrl>(
      healthMap({health("http://a/1", "dead"), health("http://a/2", "ok", 720), health("http://b/1", "ok")}));

  const MergedChannelList a = mergeChannels(refs, first, cache);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(urlsOf(*a[0]), (QStringList{u"http://a/1"_qs, u"http://a/2"_qs}));

  const MergedChannelList b = mergeChannels(refs, second, cache);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(urlsOf(*b[0]), (QStringList{u"http://a/2"_qs, u"http://a/1"_qs}));
  EXPECT_EQ(b[0]->links[0].status(), HealthStatus::ok);
  EXPECT_EQ(b[0]->logo, u"http://l/a.png"_qs);  // the best row has none: first present logo
  // A channel whose records did not change comes out as the same value.
  EXPECT_EQ(b[1], a[1]);
  EXPECT_EQ(b[1]->links[0].health->status, u"ok"_qs);
  // A record that is gone counts as a change too.
  const auto third = std::make_shared<const HealthByUrl>(healthMap({health("http://a/2", "ok", 720)}));
  const MergedChannelList c = mergeChannels(refs, third, cache);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FALSE(c[1]->links[0].health);
  EXPECT_EQ(c[0]->links[0].health->status, u"ok"_qs);
  EXPECT_FALSE(c[0]->links[1].health);

  // Back to the first map and on to other rows with other addresses.
  EXPECT_EQ(urlsOf(*mergeChannels(refs, first, cache)[0]), (QStringList{u"http://a/1"_qs, u"http://a/2"_qs}));
  const MergedChannelList other = mergeChannels(channelRefs(std::make_shared<const std::vector<Channel>>(
                                                    std::vector<Channel>{row("Kan", "http://k/1")})),
                                                first, cache);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0]->key, u"n:kan"_qs);
  EXPECT_FALSE(other[0]->links[0].health);
}

TEST(ChannelMerge, ASharedAddressRanksEveryChannelThatLinksIt) {
  auto rows = std::make_shared<const std::vector<Channel>>(
      std::vector<Channel>{row("A", "http://a/1"), row("B", "http://b/1"), row("B", "http://a/1")});
  const std::vector<ChannelRef> refs = channelRefs(rows);
  MergeCache cache;
  const auto ok = std::make_shared<const HealthByUrl>(healthMap({health("http://a/1", "ok", 1080)}));
  // The next publication keeps the keys and changes a value, as a reread
  // of one changed record does.
  auto deadMap = std::make_shared<HealthByUrl>(*ok);
  (*deadMap)[u"http://a/1"_qs].status = u"dead"_qs;
  const std::shared_ptr<const HealthByUrl> dead = deadMap;

  const MergedChannelList first = mergeChannels(refs, ok, cache);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(urlsOf(*first[1]), (QStringList{u"http://a/1"_qs, u"http://b/1"_qs}));

  const MergedChannelList second = mergeChannels(refs, dead, cache);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0]->links[0].status(), HealthStatus::dead);
  EXPECT_EQ(urlsOf(*second[1]), (QStringList{u"http://b/1"_qs, u"http://a/1"_qs}));
  EXPECT_EQ(second[1]->links[1].status(), HealthStatus::dead);

  // Equal records under texts read anew: both channels stay the same objects.
  const MergedChannelList again = mergeChannels(
      refs, std::make_shared<const HealthByUrl>(healthMap({health("http://a/1", "dead", 1080)})), cache);
  EXPECT_EQ(again[0], second[0]);
  EXPECT_EQ(again[1], second[1]);

  // The record gone: both channels lose it, not only the first one built.
  const MergedChannelList gone = mergeChannels(refs, std::make_shared<const HealthByUrl>(), cache);
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_FALSE(gone[0]->links[0].health);
  for (const StreamLink &l : gone[1]->links)
    EXPECT_FALSE(l.health) << l.channel->url().toString().toStdString();
}

TEST(ChannelMerge, TheCacheKeepsNothingOfEarlierRows) {
  MergeCache cache;
  std::weak_ptr<const MergedChannel> early;
  std::weak_ptr<const std::vector<Channel>> earlyRows;
  {
    auto rows = std::make_shared<const std::vector<Channel>>(std::vector<Channel>{row("Nova", "http://a/1")});
    earlyRows = rows;
    early = mergeChannels(channelRefs(rows), nullptr, cache).front();
  }
  EXPECT_FALSE(early.expired());  // the cache holds the last merge
  auto other = std::make_shared<const std::vector<Channel>>(std::vector<Channel>{row("Kan", "http://k/1")});
  EXPECT_EQ(mergeChannels(channelRefs(other), nullptr, cache).front()->key, u"n:kan"_qs);
  EXPECT_TRUE(early.expired());
  EXPECT_TRUE(earlyRows.expired());
}

TEST(ChannelMerge, NewRowsShareOnlyEqualTextsWithTheLastMerge) {
  MergeCache cache;
  const auto merge = [&](std::vector<Channel> rows) {
    return mergeChannels(channelRefs(std::make_shared<const std::vector<Channel>>(std::move(rows))), nullptr,
                         cache);
  };
  const MergedChannelList before = merge(
      {row("Nova", "http://a/1", "nova.il", "News", "http://l/n.png"), row("Kan", "http://k/1", "kan.il")});
  // The same texts read anew, as from another query, and one channel renamed.
  const MergedChannelList after = merge({row("Nova", "http://a/1", "nova.il", "News", "http://l/n.png"),
                                         row("Kan 11", "http://k/1", "kan.il")});
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]->key.constData(), before[0]->key.constData());
  EXPECT_EQ(after[0]->name.constData(), before[0]->name.constData());
  EXPECT_EQ(after[0]->logo.text().bytes().data(), before[0]->logo.text().bytes().data());
  EXPECT_EQ(after[0]->groups->constData(), before[0]->groups->constData());
  EXPECT_EQ(after[0]->searchText.constData(), before[0]->searchText.constData());
  EXPECT_EQ(after[1]->key.constData(), before[1]->key.constData());
  EXPECT_EQ(after[1]->name, u"Kan 11"_qs);
  EXPECT_TRUE(after[1]->searchText.contains("kan 11"));
}

// The links of a channel read as a vector's elements, one link held in
// place or several on the heap.
TEST(StreamLinks, InsertKeepsTheOrderWhereverTheLinksLive) {
  const auto link = [](const char *url) {
    return StreamLink{std::make_shared<const Channel>(row("A", url)), nullptr};
  };
  const auto urls = [](const StreamLinks &links) {
    QStringList out;
    for (const StreamLink &l : links) out << l.channel->url().toString();
    return out;
  };
  struct Case {
    std::initializer_list<const char *> start;
    std::size_t at;
    std::initializer_list<const char *> inserted;
    QStringList after;
  } cases[] = {
      {{}, 0, {"http://a/1"}, {"http://a/1"}},
      {{"http://a/1"}, 1, {"http://a/2", "http://a/3"}, {"http://a/1", "http://a/2", "http://a/3"}},
      {{"http://a/1", "http://a/3"}, 1, {"http://a/2"}, {"http://a/1", "http://a/2", "http://a/3"}},
      {{"http://a/2"}, 0, {"http://a/1"}, {"http://a/1", "http://a/2"}},
  };
  for (const Case &c : cases) {
    StreamLinks links;
    for (const char *url : c.start) links.push_back(link(url));
    std::vector<StreamLink> more;
    for (const char *url : c.inserted) more.push_back(link(url));
    links.insert(links.begin() + c.at, more.begin(), more.end());
    EXPECT_EQ(urls(links), c.after);
    EXPECT_EQ(links.size(), std::size_t(c.after.size()));
    EXPECT_EQ(links.at(links.size() - 1).channel->url().toString(), c.after.back());
    EXPECT_THROW((void)links.at(links.size()), std::out_of_range);
  }
}

namespace {

// Channel by channel: the same rows in the same order with equal records.
void expectSameChannels(const MergedChannelList &got, const MergedChannelList &want,
                        const std::string &what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const MergedChannel &g = *got[i];
    const MergedChannel &w = *want[i];
    SCOPED_TRACE(what + ", channel " + w.key.toStdString());
    EXPECT_EQ(g.key, w.key);
    EXPECT_EQ(g.name, w.name);
    EXPECT_EQ(g.logo, w.logo);
    EXPECT_EQ(g.groups, w.groups);
    EXPECT_EQ(g.searchText, w.searchText);
    ASSERT_EQ(g.links.size(), w.links.size());
    for (std::size_t k = 0; k < g.links.size(); ++k) {
      EXPECT_EQ(g.links[k].channel, w.links[k].channel);
      ASSERT_EQ(bool(g.links[k].health), bool(w.links[k].health));
      if (g.links[k].health) {
        EXPECT_EQ(*g.links[k].health, *w.links[k].health);
      }
    }
  }
}

// Whether some link of `c` has a record in `after` unlike the one in `before`.
bool linksChangedRecord(const MergedChannel &c, const HealthByUrl &before, const HealthByUrl &after) {
  return std::any_of(c.links.begin(), c.links.end(), [&](const StreamLink &l) {
    const auto b = before.constFind(l.channel->url().toString());
    const auto a = after.constFind(l.channel->url().toString());
    if ((b == before.cend()) != (a == after.cend())) return true;
    return b != before.cend() && !(*a == *b);
  });
}

}  // namespace

// A merge told which addresses changed equals a full merge of the same rows
// and map, and hands out every channel whose records did not change as the
// same object; the changes of one case lead from the map of the case before,
// so the cache carries every case into the next.
TEST(ChannelMerge, AMergeOfTheChangedAddressesEqualsAFullMerge) {
  std::vector<Channel> list = {
      row("Nova [A]", "http://nova/1", "nova.us", "News", "http://l/nova.png"),
      row("Nova [B] (720p)", "http://nova/2", "nova.us", "News;Local"),
      row("Nova C", "http://nova/3", "nova.us"),
      row("Kan", "http://kan/1", nullptr, "Local"),
      row("Shared", "http://shared/1"),
      row("Other", "http://shared/1", "other.us"),
      row("Other", "http://other/2", "other.us"),
      row("Unchecked", "http://none/1"),
  };
  for (int i = 0; i < 60; ++i) {
    const QByteArray n = QByteArray::number(i);
    list.push_back(row(("Bulk " + n).constData(), ("http://bulk/" + n).constData(), nullptr, "Bulk"));
    if (i % 3 == 0) list.push_back(row(("Bulk " + n).constData(), ("http://bulk/" + n + "/b").constData()));
  }
  const std::vector<ChannelRef> refs = channelRefs(std::make_shared<const std::vector<Channel>>(list));

  HealthByUrl base =
      healthMap({health("http://nova/1", "ok", 1080, 300), health("http://nova/2", "ok", 720, 200),
                 health("http://nova/3", "dead"), health("http://kan/1", "ok", 1080, 400),
                 health("http://shared/1", "ok", 720), health("http://other/2", "slow", 480, 2500)});
  for (const Channel &c : list) {
    const QString url = c.url().toString();
    if (url.startsWith(u"http://bulk/"_qs))
      base.insert(url, health(url.toUtf8().constData(), "ok", 720, 900));
  }

  // Each case changes the map of the case before it.
  using Change = std::function<void(HealthByUrl &)>;
  const auto every = [](int step) -> Change {
    return [step](HealthByUrl &m) {
      QStringList keys;
      for (auto it = m.cbegin(); it != m.cend(); ++it) keys << it.key();
      for (qsizetype k = 0; k < keys.size(); k += step) {
        StreamHealthData &h = m[keys[k]];
        h.responseMs = h.responseMs.value_or(0) + 1;
      }
    };
  };
  const QualityRules rules{720, 3000};
  struct Case {
    const char *name;
    Change change;
    QStringList alsoListed;  // listed as changed without a change
    std::function<void(const MergedChannelList &before, const MergedChannelList &after)> shows;
  };
  const auto byKey = [](const MergedChannelList &merged, const QString &key) {
    return *std::find_if(merged.begin(), merged.end(),
                         [&](const MergedChannelPtr &c) { return c->key == key; });
  };
  const Case cases[] = {
      {"none", [](HealthByUrl &) {}, {u"http://kan/1"_qs, u"http://nowhere/1"_qs}, {}},
      {"one", [](HealthByUrl &m) { m[u"http://bulk/7"_qs].height = 1080; }, {}, {}},
      {"one in twenty", every(20), {}, {}},
      {"all", every(1), {}, {}},
      {"the best link flips",
       [](HealthByUrl &m) { m[u"http://nova/1"_qs].status = u"dead"_qs; },
       {},
       [&](const MergedChannelList &before, const MergedChannelList &after) {
         EXPECT_EQ(byKey(before, u"nova.us"_qs)->links.front().channel->url().toString(),
                   u"http://nova/1"_qs);
         EXPECT_EQ(byKey(after, u"nova.us"_qs)->links.front().channel->url().toString(), u"http://nova/2"_qs);
         EXPECT_EQ(byKey(after, u"nova.us"_qs)->name, u"Nova"_qs);
       }},
      {"the quality filter hides one",
       [](HealthByUrl &m) { m[u"http://kan/1"_qs].height = 480; },
       {},
       [&](const MergedChannelList &before, const MergedChannelList &after) {
         EXPECT_TRUE(keepQualityLinks(byKey(before, u"n:kan"_qs), rules));
         EXPECT_FALSE(keepQualityLinks(byKey(after, u"n:kan"_qs), rules));
       }},
      {"the quality filter shows it again",
       [](HealthByUrl &m) { m[u"http://kan/1"_qs].height = 1080; },
       {},
       [&](const MergedChannelList &before, const MergedChannelList &after) {
         EXPECT_FALSE(keepQualityLinks(byKey(before, u"n:kan"_qs), rules));
         EXPECT_TRUE(keepQualityLinks(byKey(after, u"n:kan"_qs), rules));
       }},
      {"a new record",
       [](HealthByUrl &m) { m.insert(u"http://none/1"_qs, health("http://none/1", "ok", 1080)); },
       {},
       {}},
      {"a record removed", [](HealthByUrl &m) { m.remove(u"http://nova/2"_qs); }, {}, {}},
      {"an address two channels link",
       [](HealthByUrl &m) { m[u"http://shared/1"_qs].status = u"geo_blocked"_qs; },
       {},
       {}},
  };

  MergeCache cache;
  auto map = std::make_shared<const HealthByUrl>(base);
  MergedChannelList before = mergeChannels(refs, map, cache);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto next = std::make_shared<HealthByUrl>(*map);
    c.change(*next);
    HealthChanges changes;
    changes.all = false;
    changes.since = map;
    for (auto it = next->cbegin(); it != next->cend(); ++it) {
      if (!map->contains(it.key()) || !(map->value(it.key()) == *it)) changes.urls.insert(it.key());
    }
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
      if (!next->contains(it.key())) changes.urls.insert(it.key());
    }
    for (const QString &url : c.alsoListed) changes.urls.insert(url);

    const MergedChannelList after = mergeChannels(refs, next, changes, cache);
    expectSameChannels(after, mergeChannels(refs, next), c.name);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (linksChangedRecord(*before[i], *map, *next)) {
        EXPECT_NE(after[i], before[i]) << before[i]->key.toStdString();
      } else {
        EXPECT_EQ(after[i], before[i]) << before[i]->key.toStdString();
      }
    }
    if (c.shows) c.shows(before, after);
    map = next;
    before = after;
  }

  // Changes that lead from another map than the last merged one, or of
  // everything, are not taken for the difference.
  const auto other = std::make_shared<const HealthByUrl>(base);
  HealthChanges fromOther;
  fromOther.all = false;
  fromOther.since = other;
  expectSameChannels(mergeChannels(refs, other, fromOther, cache), mergeChannels(refs, other), "another map");
  HealthChanges all;
  all.since = other;
  expectSameChannels(mergeChannels(refs, map, all, cache), mergeChannels(refs, map), "all");
}

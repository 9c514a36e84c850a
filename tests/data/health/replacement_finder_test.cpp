/*
 * Exercises the search for new stream addresses for channels that lack a working link, first as
 * pure functions and then as whole runs. Hand-built channels and playlist entries go straight into
 * the matching, country and selection functions, with no network or database. The fixture's tests
 * then let a finder download playlists from a local server, match them against the channels passed
 * to run, and store the picks as rows of one source, which is read back from the database. Finders
 * made within a test share that database and source, so rows left by one run are there for the
 * next.
 */
#include "data/health/replacement_finder.h"

#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/sources/source_repository.h"

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace solvane {
namespace {

// Without a tvgId the setter is not called at all, which gives the channel without an id that the
// name-matching cases need.
Channel row(QString name, QString url, std::optional<QString> tvgId = {},
            std::optional<QString> country = {}) {
  Channel c;
  c.setName(name);
  c.setUrl(std::move(url));
  if (tvgId) c.setTvgId(*tvgId);
  c.country = std::move(country);
  return c;
}

// Builds a merged channel whose key is taken as given, not derived from the rows, so a caller has
// to pass one that suits its ids. The rows must not be empty, because front() is read, and that
// happens before the loop moves them away. The null second member of a link means it has no health
// data yet.
MergedChannelPtr channel(QString key, std::vector<Channel> rows) {
  auto m = std::make_shared<MergedChannel>();
  m->key = std::move(key);
  m->name = rows.front().name().toString();
  for (auto &r : rows) m->links.push_back({std::make_shared<const Channel>(std::move(r)), nullptr});
  return m;
}

M3uEntry entry(QString name, QString url, std::optional<QString> tvgId = {},
               std::optional<QString> country = {}) {
  M3uEntry e;
  e.setName(name);
  e.setUrl(url);
  e.setTvgId(tvgId);
  e.country = std::move(country);
  return e;
}

// Each case offers one entry to one channel, so the answer is one pick or none. Equal ids match
// whatever the names are, and two different ids refuse even equal names. If only the entry has an
// id, an equal name also needs an equal country: "Other.us" gives US, which fits a channel with
// "us" but not one with "ca" or with no country.
TEST(PickReplacements, MatchesByIdOrByNameWithTheCountryRule) {
  struct Case {
    const char *what;
    MergedChannelPtr target;
    M3uEntry offered;
    bool picked;
  } cases[] = {
      {"id before @ is the key, name ignored",
       channel(u"news1.us"_qs, {row(u"News One"_qs, u"http://a/1"_qs, u"News1.us"_qs)}),
       entry(u"Something Else"_qs, u"http://p/1"_qs, u" News1.us@SD "_qs), true},
      {"both ids empty", channel(u"n:kan"_qs, {row(u"Kan"_qs, u"http://a/2"_qs)}),
       entry(u"KAN"_qs, u"http://p/2"_qs), true},
      {"entry id, channel country us",
       channel(u"n:news"_qs, {row(u"News"_qs, u"http://a/3"_qs, {}, u"us"_qs)}),
       entry(u"News"_qs, u"http://p/3"_qs, u"Other.us"_qs), true},
      {"entry id, channel without country", channel(u"n:news"_qs, {row(u"News"_qs, u"http://a/3"_qs)}),
       entry(u"News"_qs, u"http://p/3"_qs, u"Other.us"_qs), false},
      {"countries differ", channel(u"n:news"_qs, {row(u"News"_qs, u"http://a/3"_qs, {}, u"ca"_qs)}),
       entry(u"News"_qs, u"http://p/3"_qs, u"Other.us"_qs), false},
      {"both ids, different", channel(u"news1.ca"_qs, {row(u"News"_qs, u"http://a/4"_qs, u"News1.ca"_qs)}),
       entry(u"News"_qs, u"http://p/4"_qs, u"News1.us"_qs), false},
      {"both ids, same after normalising",
       channel(u"x"_qs, {row(u"News"_qs, u"http://a/4"_qs, u"News1.us"_qs)}),
       entry(u"News"_qs, u"http://p/4"_qs, u"news1.US@HD"_qs), true},
      {"name of a later link matches",
       channel(u"n:first"_qs, {row(u"First"_qs, u"http://a/5"_qs), row(u"Second"_qs, u"http://a/6"_qs)}),
       entry(u"Second"_qs, u"http://p/5"_qs), true},
      {"no name, no id", channel(u"n:kan"_qs, {row(u"Kan"_qs, u"http://a/2"_qs)}),
       entry(u"Arutz"_qs, u"http://p/6"_qs), false},
  };
  for (const Case &c : cases) {
    const auto picks = pickReplacements({c.target}, {c.offered}, {});
    // An assertion that stops the test, since picks[0] below would read past the end of an empty
    // result.
    ASSERT_EQ(picks.size(), c.picked ? 1u : 0u) << c.what;
    if (c.picked) {
      EXPECT_EQ(picks[0].second, c.target->key) << c.what;
      EXPECT_EQ(picks[0].first.url(), c.offered.url()) << c.what;
    }
  }
}

// Eight entries go in (one known address, six new ones and one repeat) and four come out, in the
// order offered.
TEST(PickReplacements, FourPerChannelKnownSkippedTemplateFields) {
  Channel tpl = row(u"Kan 11"_qs, u"http://dead/1"_qs, u"Kan11.il"_qs);
  tpl.groupTitle = u"News"_qs;
  tpl.setTvgName(u"Kan11");
  tpl.language = u"Hebrew"_qs;
  const auto target = channel(u"kan11.il"_qs, {tpl});
  std::vector<M3uEntry> offered;
  offered.push_back(entry(u"Kan"_qs, u"http://known/1"_qs, u"Kan11.il"_qs));
  for (int i = 0; i < 6; ++i) {
    M3uEntry e = entry(u"Kan public"_qs, u"http://p/"_qs + QString::number(i), u"Kan11.il@HD"_qs, u"IL"_qs);
    e.setLogo(u"http://logo");
    e.language = u"English"_qs;
    e.userAgent = u"UA"_qs;
    e.referrer = u"http://ref"_qs;
    e.groupTitle = u"Public group"_qs;
    e.catchupType = u"shift"_qs;
    e.catchupDays = 3;
    offered.push_back(e);
  }
  offered.push_back(entry(u"Kan"_qs, u"http://p/0"_qs, u"Kan11.il"_qs));  // a repeat in the list

  const auto picks = pickReplacements({target}, offered, {u"http://known/1"_qs});
  ASSERT_EQ(picks.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(picks[static_cast<std::size_t>(i)].first.url(), u"http://p/"_qs + QString::number(i));
  // A pick keeps its own address but is dressed as the channel's existing link: name, id, tvg name
  // and group come from the template. Logo, country, user agent and referrer, which the template
  // leaves empty, come from the offered entry.
  const M3uEntry &e = picks[0].first;
  EXPECT_EQ(e.name(), u"Kan 11"_qs);
  EXPECT_EQ(e.tvgId(), u"Kan11.il"_qs);
  EXPECT_EQ(e.tvgName(), u"Kan11"_qs);
  EXPECT_EQ(e.groupTitle, u"News"_qs);
  EXPECT_EQ(e.language, u"Hebrew"_qs);     // the template's own wins
  EXPECT_EQ(e.logo(), u"http://logo"_qs);  // the template has none
  EXPECT_EQ(e.country, u"IL"_qs);
  EXPECT_EQ(e.userAgent, u"UA"_qs);
  EXPECT_EQ(e.referrer, u"http://ref"_qs);
  // Catch-up settings are dropped, although each offered entry carried "shift" and 3 days.
  EXPECT_FALSE(e.catchupType);
  EXPECT_FALSE(e.catchupDays);
}

// The country is the part after the last dot of the id, once everything from @ on is cut off:
// "a.b.fr@x" becomes "a.b.fr" and gives FR. It has to be two letters, so "usa" counts neither as a
// suffix nor as an attribute. The attribute is used when the id gives nothing, trimmed and put in
// upper case, so " il " becomes IL; when both give a country, the id wins.
TEST(CountryOf, IdFirstThenAttribute) {
  struct Case {
    std::optional<QString> id, country, expected;
  } cases[] = {
      {u"News1.us"_qs, {}, u"US"_qs},
      {u"News1.US@SD"_qs, u"ca"_qs, u"US"_qs},
      {u"News1"_qs, u" il "_qs, u"IL"_qs},
      {u"News1.usa"_qs, u"usa"_qs, {}},
      {{}, {}, {}},
      {u"a.b.fr@x"_qs, {}, u"FR"_qs},
  };
  for (const Case &c : cases)
    EXPECT_EQ(countryOf(c.id, c.country), c.expected) << c.id.value_or(u"-"_qs).toStdString();
}

// One link without health data keeps a channel off the list in both calls, because that link may
// still turn out to work. Without quality rules a single "ok" or "unknown" link is enough to stay
// off it. With a minimum height of 720, the "ok" link at 360 no longer qualifies and the "unknown"
// one, at height 0, does not either.
TEST(ChannelsNeedingLinks, OnlyFullyCheckedWithoutAQualifyingLink) {
  auto health = [](const char *status, std::int64_t height = 0) {
    auto h = std::make_shared<StreamHealthData>();
    h->status = QString::fromLatin1(status);
    h->height = height;
    return h;
  };
  auto make = [](QString key, std::vector<std::shared_ptr<StreamHealthData>> states) {
    auto m = std::make_shared<MergedChannel>();
    m->key = key;
    int i = 0;
    for (auto &h : states)
      m->links.push_back({std::make_shared<const Channel>(row(key, key + QString::number(i++))), h});
    return MergedChannelPtr(m);
  };
  const MergedChannelList channels{
      make(u"dead"_qs, {health("dead"), health("geo_blocked")}),
      make(u"unchecked"_qs, {health("dead"), nullptr}),
      make(u"alive"_qs, {health("dead"), health("ok", 360)}),
      make(u"unknown"_qs, {health("unknown")}),
  };
  // Keys are compared as a list, so the result must also keep the order of the input.
  auto keys = [](const MergedChannelList &list) {
    QStringList out;
    for (const auto &c : list) out.append(c->key);
    return out;
  };
  EXPECT_EQ(keys(channelsNeedingLinks(channels, std::nullopt)), (QStringList{u"dead"_qs}));
  EXPECT_EQ(keys(channelsNeedingLinks(channels, QualityRules{.minHeight = 720})),
            (QStringList{u"dead"_qs, u"alive"_qs, u"unknown"_qs}));
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory,
// database and server.
class ReplacementFinderTest : public ::testing::Test {
 protected:
  // Clears whatever playlists the options hold by default, so that a run asks the test server
  // alone. The short receive timeout is what ends the stalled download within half a second.
  ReplacementFinder finder(std::vector<QByteArray> paths, std::int64_t maxBytes = 1 << 20) {
    ReplacementFinderOptions options;
    options.playlists.clear();
    for (const auto &p : paths) options.playlists.push_back(server.url(QString::fromLatin1(p)));
    options.receiveTimeout = 500ms;
    options.maxPlaylistBytes = maxBytes;
    return ReplacementFinder(db, createHttpClient(), options);
  }
  std::vector<Channel> rowsOf(std::int64_t sourceId) {
    std::vector<Channel> out;
    for (const Channel &c : test::await(db.allChannels()))
      if (c.sourceId == sourceId) out.push_back(c);
    return out;
  }
  // Each entry is titled "Public", which is no channel's name here, so a match can come from the
  // id alone. The addresses are the prefix followed by 0 to n-1. The header line is 8 bytes long
  // with its line break, a length that another test relies on to cut it off.
  static QByteArray playlist(const QString &tvgId, const QString &prefix, int n) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < n; ++i)
      out += "#EXTINF:-1 tvg-id=\"" + tvgId.toUtf8() + "\",Public\n" + prefix.toUtf8() +
             QByteArray::number(i) + "\n";
    return out;
  }

  // Must stay above db, whose initialiser asks it for a path. Members are destroyed in reverse
  // order, so the database also goes before its directory.
  test::TempDir dir;
  AppDatabase db{dir.file(u"finder.sqlite"_qs)};
  test::HttpServer server;
  // Its link has no health data: run searches for the channels it is given and leaves their
  // selection to the caller.
  MergedChannelPtr dead = channel(u"kan11.il"_qs, {row(u"Kan 11"_qs, u"http://dead/1"_qs, u"Kan11.il"_qs)});
};

// The first playlist offers six matches and yields four; the second fails in a different way each
// time and must neither add picks nor undo those. The 404 reply still carries a valid playlist, so
// the status alone has to reject it. The 4096 byte cap holds for both downloads: the first is
// about 320 bytes, while the 400 entries of the second come to about 20000.
TEST_F(ReplacementFinderTest, SecondPlaylistFailingKeepsTheFirstOnesPicks) {
  struct Case {
    const char *what;
    test::Reply second;
    std::int64_t maxBytes;
  } cases[] = {
      {"404", {.status = 404, .body = playlist(u"Kan11.il"_qs, u"http://two/"_qs, 2)}, 1 << 20},
      {"stalls", {.body = playlist(u"Kan11.il"_qs, u"http://two/"_qs, 2), .stallAfter = 10}, 1 << 20},
      {"not a playlist", {.body = "<html></html>"}, 1 << 20},
      {"past the size cap", {.body = playlist(u"Kan11.il"_qs, u"http://two/"_qs, 400)}, 4096},
  };
  server.route("/one.m3u", {.body = playlist(u"Kan11.il@SD"_qs, u"http://one/"_qs, 6)});
  for (const Case &c : cases) {
    server.route("/two.m3u", c.second);
    auto f = finder({"/one.m3u", "/two.m3u"}, c.maxBytes);
    const ReplacementResult r = test::await(f.run({dead}));
    EXPECT_EQ(r.searched, 1) << c.what;
    ASSERT_EQ(r.found.size(), 4u) << c.what;
    // A found pair holds the new address first and the key of the channel it is for second.
    EXPECT_EQ(r.found.front(), std::make_pair(u"http://one/0"_qs, u"kan11.il"_qs)) << c.what;
    const auto rows = rowsOf(test::await(f.sourceId()));
    ASSERT_EQ(rows.size(), 4u) << c.what;
    // Start the next case without this one's picks.
    test::await(db.replaceChannels(test::await(f.sourceId()), std::vector<M3uEntry>{}));
  }
}

TEST_F(ReplacementFinderTest, OnlyNetworkStreamsAreOffered) {
  QByteArray body = playlist(u"Kan11.il"_qs, u"file:///etc/passwd"_qs, 1);
  for (const QString &prefix : {u"/srv/tv/"_qs, u"av://lavfi:sine="_qs, u"http://one/"_qs})
    body += playlist(u"Kan11.il"_qs, prefix, 1).mid(8);  // without its header line
  server.route("/one.m3u", {.body = body});
  auto f = finder({"/one.m3u"});
  const ReplacementResult r = test::await(f.run({dead}));
  ASSERT_EQ(r.found.size(), 1u);
  EXPECT_EQ(r.found.front().first, u"http://one/0"_qs);
}

// The limit of four counts per channel and playlist, not per run. The first playlist gives same/0
// to same/3. The second repeats those, which are skipped without using up its places, and so gives
// same/4 to same/7.
TEST_F(ReplacementFinderTest, BothPlaylistsAddFourEachWithoutRepeats) {
  server.route("/one.m3u", {.body = playlist(u"Kan11.il"_qs, u"http://same/"_qs, 6)});
  server.route("/two.m3u", {.body = playlist(u"Kan11.il"_qs, u"http://same/"_qs, 9)});
  auto f = finder({"/one.m3u", "/two.m3u"});
  const ReplacementResult r = test::await(f.run({dead}));
  ASSERT_EQ(r.found.size(), 8u);
  EXPECT_EQ(r.found[4].first, u"http://same/4"_qs);
  EXPECT_EQ(r.found[7].first, u"http://same/7"_qs);
}

TEST_F(ReplacementFinderTest, NoChannelsDropsBrokenRowsWithoutDownloading) {
  server.route("/one.m3u", {.body = playlist(u"Kan11.il"_qs, u"http://one/"_qs, 1)});
  auto f = finder({"/one.m3u"});
  // The first call creates the source and the second must return the same id, not add another
  // source.
  const std::int64_t id = test::await(f.sourceId());
  EXPECT_EQ(test::await(f.sourceId()), id);
  const Source source = test::await(db.sourceById(id));
  EXPECT_EQ(source.name, u"Replacement links"_qs);
  EXPECT_TRUE(source.enabled);
  EXPECT_FALSE(source.url);
  test::await(db.replaceChannels(
      id, std::vector<M3uEntry>{entry(u"A"_qs, u"http://r/dead"_qs), entry(u"B"_qs, u"http://r/new"_qs),
                                entry(u"C"_qs, u"http://r/geo"_qs), entry(u"D"_qs, u"http://r/ok"_qs)}));
  const QDateTime t = QDateTime::currentDateTime();
  test::await(db.saveHealth({StreamHealthCompanion::insert(u"http://r/dead"_qs, u"dead"_qs, t),
                             StreamHealthCompanion::insert(u"http://r/geo"_qs, u"geo_blocked"_qs, t),
                             StreamHealthCompanion::insert(u"http://r/ok"_qs, u"ok"_qs, t)}));

  // Even with nothing to search for, a run removes the "dead" and "geo_blocked" rows of its
  // source, and it sends no request.
  const ReplacementResult none = test::await(f.run({}));
  EXPECT_EQ(none.searched, 0);
  EXPECT_TRUE(none.found.empty());
  EXPECT_EQ(server.requestCount(), 0);
  QStringList urls;
  for (const Channel &c : rowsOf(id)) urls.append(c.url().toString());
  EXPECT_EQ(urls, (QStringList{u"http://r/new"_qs, u"http://r/ok"_qs}));

  // With a dead channel: the kept rows first, then the picks.
  const ReplacementResult some = test::await(f.run({dead}));
  ASSERT_EQ(some.found.size(), 1u);
  urls.clear();
  for (const Channel &c : rowsOf(id)) urls.append(c.url().toString());
  EXPECT_EQ(urls, (QStringList{u"http://r/new"_qs, u"http://r/ok"_qs, u"http://one/0"_qs}));
  // Two kept rows and one pick; the count stored with the source has to follow the rows.
  EXPECT_EQ(test::await(db.sourceById(id)).channelCount, 3);
}

// Both runs start before either is awaited, and the delayed reply keeps the first one open while
// the second works. If a run stored a list it had read before the other finished, one of the two
// addresses would be missing at the end. The 200 ms delay stays below the 500 ms receive timeout.
TEST_F(ReplacementFinderTest, OverlappingRunsKeepEachOthersFinds) {
  server.route("/slow.m3u", {.body = playlist(u"Kan11.il"_qs, u"http://kan/"_qs, 1), .delay = 200ms});
  server.route("/fast.m3u", {.body = playlist(u"Reshet13.il"_qs, u"http://reshet/"_qs, 1)});
  auto first = finder({"/slow.m3u"});
  auto second = finder({"/fast.m3u"});
  const auto other = channel(u"reshet13.il"_qs, {row(u"Reshet"_qs, u"http://dead/2"_qs, u"Reshet13.il"_qs)});
  auto a = first.run({dead});
  auto b = second.run({other});
  EXPECT_EQ(test::await(std::move(a)).found.size(), 1u);
  EXPECT_EQ(test::await(std::move(b)).found.size(), 1u);
  QStringList urls;
  for (const Channel &c : rowsOf(test::await(first.sourceId()))) urls.append(c.url().toString());
  EXPECT_EQ(urls, (QStringList{u"http://kan/0"_qs, u"http://reshet/0"_qs}));
}

TEST_F(ReplacementFinderTest, AddressInADisabledSourceIsNotStoredAgain) {
  const std::int64_t other = test::await(db.addSource(SourcesCompanion::insert(u"Off"_qs, {}, false)));
  test::await(db.replaceChannels(other, std::vector<M3uEntry>{entry(u"Kan"_qs, u"http://one/0"_qs)}));
  server.route("/one.m3u", {.body = playlist(u"Kan11.il"_qs, u"http://one/"_qs, 2)});
  auto f = finder({"/one.m3u"});
  const ReplacementResult r = test::await(f.run({dead}));
  ASSERT_EQ(r.found.size(), 1u);
  EXPECT_EQ(r.found[0].first, u"http://one/1"_qs);
}

}  // namespace
}  // namespace solvane

/*
 * Runs the queries of AppDatabase on a database file made fresh for each test, and checks what is
 * stored as well as which watches deliver again. Writes return futures, and awaiting one fixes the
 * order of the steps around it and throws its failure in the test. Watch results arrive apart from
 * those futures, so a test calls barrier or waitUntil before it looks at them. Some tests drop the
 * futures on purpose, to let writes and watch re-runs overlap. Where AppDatabase has no suitable
 * call, a second plain connection to the same file sets up rows or counts them.
 */
#include "data/db/app_database.h"
#include "db_test_util.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace solvane {
namespace {

using test::awaitBlocking;
using test::barrier;
using test::waitUntil;

// Sets the name and the address and leaves the other columns absent, so a test can add just the
// fields it is about.
ChannelsCompanion entry(const QString &name, const QString &url) {
  ChannelsCompanion c;
  c.name = name;
  c.url = url;
  return c;
}

std::vector<ChannelsCompanion> entries(int n, const QString &prefix) {
  std::vector<ChannelsCompanion> out;
  for (int i = 0; i < n; ++i)
    out.push_back(entry(prefix + QString::number(i), QStringLiteral("http://s/%1/%2").arg(prefix).arg(i)));
  return out;
}

// Small whole seconds make times that are easy to compare by eye. A time read back from the
// database compares equal because no part of a second is lost.
QDateTime at(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs); }

// GoogleTest builds a new fixture object for each test, so ids, rows and watches do not carry over
// from one test to the next.
class QueriesTest : public ::testing::Test {
 protected:
  // The directory has to be declared before the database. Members are built in order and destroyed
  // in reverse, so the directory exists when the file is opened and is still there while the
  // database shuts down.
  test::TempDir dir_;
  AppDatabase db_{dir_.file(QStringLiteral("q.sqlite"))};
};

// Which watches re-run after each write.
class AnnouncementTest : public QueriesTest {
 protected:
  // Counts the deliveries of one watch under a name and takes over the watch, which would end with
  // the caller's temporary otherwise. The generic callback ignores the result, so watches of
  // different row types fit the same map. The first delivery counts as well, which is why the test
  // clears the counts before each write.
  template <class T>
  void track(std::unique_ptr<Watch<T>> w, const std::string &name) {
    w->onData([this, name](auto) { ++counts_[name]; });
    watches_.push_back(std::move(w));
  }
  // Gives the names that have delivered since the last clear. How often they did is left out, so
  // two re-runs for one write look the same as one.
  std::set<std::string> rerun() {
    std::set<std::string> out;
    for (const auto &[name, n] : counts_)
      if (n > 0) out.insert(name);
    return out;
  }
  // Declared before the watches, so it is destroyed after them: the callbacks write into this map
  // and must not outlive it.
  std::map<std::string, int> counts_;
  std::vector<std::unique_ptr<WatchBase>> watches_;
};

// The cases below run in order on one database and build on each other. The source with id 1 comes
// from the first case, and clearing an empty history needs the clearing just before it. Moving or
// removing a case can therefore change what later ones should expect.
TEST_F(AnnouncementTest, WritesAnnounceByTheRules) {
  track(db_.watchSources(), "sources");
  track(db_.watchVisibleChannels(), "visible");
  track(db_.watchHealth(), "health");
  track(db_.watchEpgMatches(), "matches");
  track(db_.watchEpgChannels(), "epgChannels");
  track(db_.watchEpgVersion(), "programs");
  track(db_.watchFavorites(), "favorites");
  track(db_.watchHistoryEntries(), "history");
  track(db_.watchReminders(), "reminders");
  // A name enters the map with its first delivery, so nine names mean that the nine watches above
  // have started. The number has to change when a watch is added or removed.
  ASSERT_TRUE(waitUntil([&] { return counts_.size() == 9; })) << "every watch delivers at once";

  // One write and the names of the watches that should deliver after it. With fails set, the write
  // has to throw a DatabaseException, and the expected set is still compared, so a failed write is
  // also shown to announce nothing.
  struct Case {
    const char *name;
    std::function<void(AppDatabase &)> op;
    std::set<std::string> expected;
    bool fails = false;
  };
  using S = std::set<std::string>;
  // Two change sets with one column each. The first is applied to a row that exists, the second to
  // id 99, which does not, so the pair separates an update that changed a row from one that
  // matched none.
  SourcesCompanion hours;
  hours.refreshHours = 12;
  SourcesCompanion enabledOnly;
  enabledOnly.enabled = false;
  // The first entry is valid and the second has no address. If the replacement were not undone as
  // a whole, the valid entry would be left as the only row, and the later check for two rows would
  // fail.
  std::vector<ChannelsCompanion> withoutUrl = entries(1, QStringLiteral("a"));
  withoutUrl.push_back(ChannelsCompanion{});
  withoutUrl.back().name = QStringLiteral("no url");
  const auto health = [](const char *url, const char *status) {
    return StreamHealthCompanion::insert(QString::fromLatin1(url), QString::fromLatin1(status), at(100));
  };

  // Writes to a source name the visible channels too, because that list depends on which sources
  // are enabled. Several cases come in pairs, one where the write changes something and one where
  // it finds nothing to change, and the second expects an empty set.
  const std::vector<Case> cases = {
      {"insert source",
       [](AppDatabase &d) { awaitBlocking(d.addSource(SourcesCompanion::insert(QStringLiteral("A")))); },
       S{"sources", "visible"}},
      {"update without values", [](AppDatabase &d) { awaitBlocking(d.updateSource(1, {})); }, S{}},
      {"update of no row", [&](AppDatabase &d) { awaitBlocking(d.updateSource(99, enabledOnly)); }, S{}},
      {"update of a row", [&](AppDatabase &d) { awaitBlocking(d.updateSource(1, hours)); },
       S{"sources", "visible"}},
      {"replace channels",
       [](AppDatabase &d) { awaitBlocking(d.replaceChannels(1, entries(2, QStringLiteral("a")))); },
       S{"visible"}},
      {"replace for a missing source",
       [](AppDatabase &d) { awaitBlocking(d.replaceChannels(99, entries(1, QStringLiteral("z")))); }, S{},
       true},
      {"replace with a bad entry", [&](AppDatabase &d) { awaitBlocking(d.replaceChannels(1, withoutUrl)); },
       S{}, true},
      {"failed replacements kept the rows",
       [](AppDatabase &d) { ASSERT_EQ(awaitBlocking(d.allChannels()).size(), 2u); }, S{}},
      {"empty health list", [](AppDatabase &d) { awaitBlocking(d.saveHealth({})); }, S{}},
      {"health", [&](AppDatabase &d) { awaitBlocking(d.saveHealth({health("http://s/a/0", "ok")})); },
       S{"health"}},
      {"orphan health", [&](AppDatabase &d) { awaitBlocking(d.saveHealth({health("http://gone", "dead")})); },
       S{"health"}},
      {"prune health",
       [](AppDatabase &d) {
         // An empty expected set would also fit a prune that did nothing, so the missing row is
         // checked by a direct read. The orphan written by the case before is the row that has to
         // go.
         awaitBlocking(d.pruneHealth());
         EXPECT_FALSE(awaitBlocking(d.healthByUrl()).contains(QStringLiteral("http://gone")));
       },
       S{}},
      {"remove missing match",
       [](AppDatabase &d) { awaitBlocking(d.setEpgMatch(QStringLiteral("k"), std::nullopt)); }, S{}},
      {"store empty match",
       [](AppDatabase &d) { awaitBlocking(d.setEpgMatch(QStringLiteral("k"), QString())); }, S{"matches"}},
      {"replace guide",
       [](AppDatabase &d) {
         // Stores one channel and one programme, so the cleanup that follows has a row of both
         // kinds to remove. That programme stops at 2000, well after the cleanup time of 10. It
         // therefore stays while g is in the list of kept guides, and goes once the list is empty.
         awaitBlocking(d.replaceEpgSource(
             QStringLiteral("g"),
             {EpgChannelsCompanion::insert(QStringLiteral("c1"), QStringLiteral("C"), QStringLiteral("g"))},
             {EpgProgramsCompanion::insert(QStringLiteral("c1"), at(1000), at(2000), QStringLiteral("P"),
                                           QStringLiteral("g"))}));
       },
       S{"epgChannels", "programs"}},
      {"cleanup that keeps all",
       [](AppDatabase &d) { awaitBlocking(d.cleanupEpg(at(10), {QStringLiteral("g")})); }, S{}},
      {"cleanup of everything", [](AppDatabase &d) { awaitBlocking(d.cleanupEpg(at(10), {})); },
       S{"epgChannels", "programs"}},
      {"remove missing favourite",
       [](AppDatabase &d) { awaitBlocking(d.removeFavorite(QStringLiteral("x"))); }, S{}},
      {"add favourite",
       [](AppDatabase &d) { awaitBlocking(d.addFavorite(QStringLiteral("x"), QStringLiteral("X"))); },
       S{"favorites"}},
      {"empty reorder", [](AppDatabase &d) { awaitBlocking(d.reorderFavorites({})); }, S{}},
      {"record watching",
       [](AppDatabase &d) { awaitBlocking(d.recordWatching(QStringLiteral("x"), QStringLiteral("X"), 0)); },
       S{"history"}},
      {"clear history", [](AppDatabase &d) { awaitBlocking(d.clearHistory()); }, S{"history"}},
      {"clear empty history", [](AppDatabase &d) { awaitBlocking(d.clearHistory()); }, S{}},
      {"add reminder",
       [](AppDatabase &d) {
         awaitBlocking(d.addReminder(RemindersCompanion::insert(
             QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("c1"), QStringLiteral("P"), at(5000))));
       },
       S{"reminders"}},
      {"delete missing reminder", [](AppDatabase &d) { awaitBlocking(d.deleteReminder(99)); }, S{}},
      {"delete missing source", [](AppDatabase &d) { awaitBlocking(d.deleteSource(99)); }, S{}},
      {"delete source", [](AppDatabase &d) { awaitBlocking(d.deleteSource(1)); }, S{"sources", "visible"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Settles what the case before has caused. The counts may be cleared only after this, or a
    // late delivery would be counted for the wrong case.
    barrier(db_);
    counts_.clear();
    if (c.fails)
      EXPECT_THROW(c.op(db_), DatabaseException);
    else
      c.op(db_);
    // Gives unwanted re-runs the time to arrive. Without this wait an expected empty set would
    // pass merely because nothing had been delivered yet.
    barrier(db_);
    EXPECT_EQ(rerun(), c.expected);
  }
}

// The steps write to one address in turn, so each starts from the row the step before has left. A
// dead or geo-blocked status raises the failure count, and slow or ok sets it back to 0. The
// previous status is taken over even when the status stays the same, as the second ok shows.
TEST_F(QueriesTest, SaveHealthKeepsPreviousStatusAndFailureCount) {
  struct Step {
    std::vector<const char *> statuses;  // written in one call
    const char *status;
    const char *previous;  // nullptr: null
    std::int64_t failCount;
  };
  // In the last step the row before the call is ok with 0 failures. Both items start from it, so
  // the later one ends as geo_blocked with previous ok and count 1. Had it started from the first
  // item, the result would be previous dead and count 2.
  const std::vector<Step> steps = {
      {{"dead"}, "dead", nullptr, 1},
      {{"geo_blocked"}, "geo_blocked", "dead", 2},
      {{"slow"}, "slow", "geo_blocked", 0},
      {{"ok"}, "ok", "slow", 0},
      {{"ok"}, "ok", "ok", 0},
      // Both items of one call derive from the row before the call.
      {{"dead", "geo_blocked"}, "geo_blocked", "ok", 1},
  };
  const QString url = QStringLiteral("http://s/1");
  for (const Step &s : steps) {
    SCOPED_TRACE(s.status);
    std::vector<StreamHealthCompanion> items;
    // Measures go with every status here, the failed ones included, so that the dead mark after
    // the loop has something to clear.
    for (const char *st : s.statuses)
      items.push_back(StreamHealthCompanion::insert(url, QString::fromLatin1(st), at(100), OptInt(800),
                                                    OptInt(1920), OptInt(1080), OptInt(5000000)));
    awaitBlocking(db_.saveHealth(items));
    const auto rows = awaitBlocking(db_.healthByUrl());
    ASSERT_EQ(rows.size(), 1);
    const StreamHealthData &row = rows.value(url);
    EXPECT_EQ(row.status, QString::fromLatin1(s.status));
    EXPECT_EQ(row.previousStatus, s.previous ? OptText(QString::fromLatin1(s.previous)) : OptText());
    EXPECT_EQ(row.failCount, s.failCount);
  }
  // A dead mark without measures clears the earlier measures.
  awaitBlocking(db_.saveHealth({StreamHealthCompanion::insert(url, QStringLiteral("dead"), at(200))}));
  const StreamHealthData row = awaitBlocking(db_.healthByUrl()).value(url);
  EXPECT_FALSE(row.responseMs || row.width || row.height || row.bandwidth);
  // The last step left the count at 1 and this dead mark adds one more. Clearing the measures does
  // not restart the count.
  EXPECT_EQ(row.failCount, 2);
  // An item without a status writes nothing.
  StreamHealthCompanion noStatus;
  noStatus.url = QStringLiteral("http://other");
  noStatus.checkedAt = at(1);
  // The valid item stands first, so its absence afterwards shows that the call is stored as a
  // whole or not at all. The count of one row below is the address used by the steps.
  EXPECT_THROW(awaitBlocking(db_.saveHealth(
                   {StreamHealthCompanion::insert(QStringLiteral("http://x"), QStringLiteral("ok"), at(1)),
                    noStatus})),
               DatabaseException);
  EXPECT_EQ(awaitBlocking(db_.healthByUrl()).size(), 1);
}

// A re-read of the health rows gives every address that was there before the
// earlier list's string, and an unchanged row the earlier list's record, so
// maps made of the two lists share their keys and records.
TEST_F(QueriesTest, HealthReReadSharesTheAddressesItKnows) {
  const auto save = [this](const char *url, const char *status, qint64 secs) {
    awaitBlocking(db_.saveHealth(
        {StreamHealthCompanion::insert(QString::fromLatin1(url), QString::fromLatin1(status), at(secs))}));
  };
  save("http://a", "ok", 1);
  save("http://b", "ok", 1);
  // Opened after two saves have finished, so the first list holds exactly a and b and can serve as
  // the earlier list of the comparison.
  auto watch = db_.watchHealth();
  std::vector<std::shared_ptr<const HealthRows>> seen;
  watch->onData([&](auto rows) { seen.push_back(rows); });
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  save("http://b", "dead", 2);
  save("http://c", "ok", 2);
  // Waits for the size of the list and not for a number of deliveries, since the two saves may be
  // answered by one re-run or by two. The sharing has to hold either way, also across a list in
  // between.
  ASSERT_TRUE(waitUntil([&] { return seen.back()->size() == 3; }));
  const auto byUrl = [](const HealthRows &rows) {
    // The map holds bare pointers into the lists. They stay valid because seen keeps a shared
    // pointer to each delivered list until the test ends.
    std::map<QString, const StreamHealthData *> out;
    for (const auto &row : rows) out[row->url] = row.get();
    return out;
  };
  const auto before = byUrl(*seen[0]);
  const auto now = byUrl(*seen.back());
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now.at(QStringLiteral("http://b"))->status, QStringLiteral("dead"));
  EXPECT_EQ(now.at(QStringLiteral("http://b"))->previousStatus, OptText(QStringLiteral("ok")));
  // Compares the pointers and not the contents: the unchanged row has to be the very same record
  // in both lists.
  EXPECT_EQ(now.at(QStringLiteral("http://a")), before.at(QStringLiteral("http://a")));
  for (const char *url : {"http://a", "http://b"}) {
    SCOPED_TRACE(url);
    const QString key = QString::fromLatin1(url);
    // Compares the addresses of the characters. The row of b is a new record because its status
    // changed, yet its address text has to be the earlier buffer. constData is needed here, as it
    // does not detach the string and so does not make a copy of its own.
    EXPECT_EQ(now.at(key)->url.constData(), before.at(key)->url.constData());
  }
}

TEST_F(QueriesTest, WatcherNeverSeesASourceHalfReplaced) {
  const std::int64_t id = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("S"))));
  // Stored before the watch is opened, so its first list already holds 300 rows. The checks below
  // read front() and rely on no delivered list being empty.
  awaitBlocking(db_.replaceChannels(id, entries(300, QStringLiteral("r0-"))));
  auto watch = db_.watchVisibleChannels();
  std::vector<std::shared_ptr<const std::vector<Channel>>> seen;
  watch->onData([&](auto r) { seen.push_back(r); });
  // The replacements are queued without waiting, so watch re-runs can fall between them. After
  // round 4 one more is queued that has to fail, because its second entry has no values. Its
  // future is dropped, and it must leave the 300 rows of round 4 in place.
  for (int round = 1; round <= 8; ++round) {
    (void)db_.replaceChannels(id, entries(300, QStringLiteral("r%1-").arg(round)));
    if (round == 4)
      (void)db_.replaceChannels(id, {entry(QStringLiteral("bad"), QString()), ChannelsCompanion{}});
  }
  // The last round ends the wait. Lists of earlier rounds may be skipped when re-runs are merged,
  // so how many arrive is not checked.
  ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back()->front().name() == u"r8-0"; }));
  for (const auto &r : seen) {
    ASSERT_EQ(r->size(), 300u);
    // Takes the part before the first hyphen, so r3-0 gives r3. The other names of the list must
    // then begin with r3-, which fails as soon as rows of two rounds are mixed. The positions must
    // run from 0 to 299 as well.
    const QString prefix = r->front().name().toString().section(QLatin1Char('-'), 0, 0);
    for (std::size_t i = 0; i < r->size(); ++i) {
      EXPECT_EQ((*r)[i].position, static_cast<std::int64_t>(i));
      EXPECT_TRUE((*r)[i].name().toString().startsWith(prefix + QLatin1Char('-')));
    }
  }
}

TEST_F(QueriesTest, ChannelListsFollowTheEnabledSources) {
  // Source b is filled before a further down, so the expected order of the names shows that the
  // list goes by source and then by position, not by the time of writing.
  const auto a = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("A"))));
  const auto b = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("B"))));
  const auto off = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("Off"), {}, false)));
  auto withHeaders = entry(QStringLiteral("h"), QStringLiteral("http://dup"));
  withHeaders.userAgent = QStringLiteral("UA");
  withHeaders.referrer = QStringLiteral("http://ref");
  withHeaders.catchupDays = OptInt(9);  // no catch-up type: does not count
  auto catchup = entry(QStringLiteral("c"), QStringLiteral("http://c"));
  catchup.catchupType = QStringLiteral("shift");
  catchup.catchupDays = OptInt(3);
  catchup.country = QStringLiteral("il");
  withHeaders.tvgId = QStringLiteral("x.fr");
  auto a0 = entry(QStringLiteral("a0"), QStringLiteral("http://a0"));
  a0.tvgId = QStringLiteral("kan.il");
  // The copy keeps the name and the guide id and changes the address. The name a0 therefore
  // appears twice among the visible channels, while the set of country fields below has one entry
  // for both.
  auto a1 = a0;  // the same fields again
  a1.url = QStringLiteral("http://a1");
  awaitBlocking(
      db_.replaceChannels(b, {withHeaders, entry(QStringLiteral("b1"), QStringLiteral("http://dup"))}));
  awaitBlocking(db_.replaceChannels(a, {a0, catchup, a1}));
  auto offCatchup = catchup;
  offCatchup.catchupDays = OptInt(30);
  awaitBlocking(db_.replaceChannels(off, {offCatchup}));

  auto watch = db_.watchVisibleChannels();
  ASSERT_TRUE(waitUntil([&] { return watch->latestResult() != nullptr; }));
  QStringList names;
  for (const Channel &c : *watch->latestResult()) names << c.name().toString();
  EXPECT_EQ(names, (QStringList{"a0", "c", "a0", "h", "b1"}));
  // Three rows of a, two of b and one of the disabled source: this query does not look at whether
  // a source is enabled.
  EXPECT_EQ(awaitBlocking(db_.allChannels()).size(), 6u);
  std::set<std::tuple<std::int64_t, OptText, OptText>> fields;
  // The texts are copied into strings of their own, since the set outlives the callback that is
  // given the row. Being a set, it checks which combinations occur and not how often the callback
  // runs.
  awaitBlocking(db_.forEachVisibleCountryFields([&](const Channel &c) {
    fields.insert({c.sourceId, c.tvgId() ? OptText(c.tvgId()->toString()) : OptText(), c.country});
  }));
  EXPECT_EQ(fields,
            (std::set<std::tuple<std::int64_t, OptText, OptText>>{{a, QStringLiteral("kan.il"), std::nullopt},
                                                                  {a, std::nullopt, QStringLiteral("il")},
                                                                  {b, QStringLiteral("x.fr"), std::nullopt},
                                                                  {b, std::nullopt, std::nullopt}}));
  // The 9 days do not count without a catch-up type, and the 30 days belong to the disabled
  // source, which leaves 3.
  EXPECT_EQ(awaitBlocking(db_.maxCatchupDays()), 3);

  const EnabledStreams streams = awaitBlocking(db_.enabledStreams());
  ASSERT_EQ(streams.size(), 4);
  for (const auto &[url, headers] : streams) {
    if (url != QStringLiteral("http://dup")) continue;
    EXPECT_EQ(headers, (TextHeaders{{QStringLiteral("User-Agent"), QStringLiteral("UA")},
                                    {QStringLiteral("Referer"), QStringLiteral("http://ref")}}));
  }
  EXPECT_TRUE(httpHeaders(Channel{}).isEmpty());

  // Disabling a source re-runs the watch without its channels.
  SourcesCompanion disable;
  disable.enabled = false;
  awaitBlocking(db_.updateSource(a, disable));
  ASSERT_TRUE(waitUntil([&] { return watch->latestResult()->size() == 2; }));
  // The channels left are h and b1. The 9 days of h still have no type, so the answer is 0, the
  // value for no catch-up at all.
  EXPECT_EQ(awaitBlocking(db_.maxCatchupDays()), 0);

  // The prune keeps addresses that any channel row holds, enabled or not.
  awaitBlocking(db_.saveHealth(
      {StreamHealthCompanion::insert(QStringLiteral("http://a0"), QStringLiteral("ok"), at(1)),
       StreamHealthCompanion::insert(QStringLiteral("http://none"), QStringLiteral("ok"), at(1))}));
  awaitBlocking(db_.pruneHealth());
  EXPECT_EQ(awaitBlocking(db_.healthByUrl()).keys(), QList<QString>{QStringLiteral("http://a0")});
}

// Due: no row, or a check at least 3 days old for a dead or geo-blocked
// row, 1 day for any other; never checked first, then the oldest check.
TEST_F(QueriesTest, DueStreamsByIntervalAndAge) {
  const QDateTime now = at(1'800'000'000);
  constexpr qint64 day = 86400;
  // The age is in seconds before now. The pairs ending in minus are one second short of their
  // interval, to test the limit from both sides. The odd seconds added to other rows keep their
  // ages apart, so the expected order has no ties.
  struct Row {
    const char *url;
    const char *status;
    qint64 age;
  } rows[] = {
      {"dead-2d", "dead", 2 * day},
      {"dead-3d", "dead", 3 * day},
      {"geo-3d-minus", "geo_blocked", 3 * day - 1},
      {"geo-4d", "geo_blocked", 4 * day},
      {"ok-1d", "ok", day},
      {"ok-1d-minus", "ok", day - 1},
      {"slow-2d", "slow", 2 * day + 1},
      {"odd-1d", "Dead", day + 3},  // unreadable: the working interval
      {"unknown-1d", "unknown", day + 2},
  };
  const auto on = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("On"))));
  const auto off = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("Off"), {}, false)));
  std::vector<ChannelsCompanion> channels;
  std::vector<StreamHealthCompanion> health;
  for (const Row &r : rows) {
    const QString url = QString::fromLatin1(r.url);
    channels.push_back(entry(url, url));
    health.push_back(StreamHealthCompanion::insert(url, QString::fromLatin1(r.status), now.addSecs(-r.age)));
  }
  // Two channels share this address, and it has to come out once, with the headers of the first.
  // The hidden channel was not checked either, but its source is disabled, so it must not appear.
  auto never = entry(QStringLiteral("never"), QStringLiteral("never"));
  never.userAgent = QStringLiteral("UA");
  channels.push_back(never);
  channels.push_back(entry(QStringLiteral("never again"), QStringLiteral("never")));
  awaitBlocking(db_.replaceChannels(on, channels));
  awaitBlocking(db_.replaceChannels(off, {entry(QStringLiteral("hidden"), QStringLiteral("hidden"))}));
  awaitBlocking(db_.saveHealth(health));

  const EnabledStreams due = awaitBlocking(db_.dueStreams(now));
  QStringList urls;
  for (const auto &[url, headers] : due) urls << url;
  // By age this is 4 days, 3 days, 2 days and 1 second, then 1 day with 3, 2 and 0 extra seconds.
  // The dead row of 2 days is older than some of these but is left out, because its interval is 3
  // days.
  EXPECT_EQ(urls, (QStringList{u"never"_qs, u"geo-4d"_qs, u"dead-3d"_qs, u"slow-2d"_qs, u"odd-1d"_qs,
                               u"unknown-1d"_qs, u"ok-1d"_qs}));
  ASSERT_FALSE(due.isEmpty());
  EXPECT_EQ(due.front().second, (TextHeaders{{QStringLiteral("User-Agent"), QStringLiteral("UA")}}));
}

// A re-read after a write gives the last list itself when its rows are
// unchanged, and rows that stayed keep their texts shared with it.
TEST_F(QueriesTest, VisibleChannelsReReadKeepsUnchangedRows) {
  const auto a = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("A"))));
  const auto b = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("B"))));
  awaitBlocking(db_.replaceChannels(a, entries(3, QStringLiteral("a"))));
  awaitBlocking(db_.replaceChannels(b, entries(2, QStringLiteral("b"))));
  auto watch = db_.watchVisibleChannels();
  std::vector<std::shared_ptr<const std::vector<Channel>>> seen;
  watch->onData([&](auto rows) { seen.push_back(rows); });
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  const auto names = [](const std::vector<Channel> &rows) {
    QStringList out;
    for (const Channel &c : rows) out << c.name().toString();
    return out;
  };
  // Whether rows [from, from + n) of `now` are those of `before` from `at`,
  // sharing their texts.
  const auto shared = [](const std::vector<Channel> &now, std::size_t from,
                         const std::vector<Channel> &before, std::size_t at, std::size_t n) {
    // Equal rows are not enough: the name has to lie at the same place in memory in both lists,
    // which is so only when the text is shared and not read into a new buffer.
    for (std::size_t i = 0; i < n; ++i) {
      const Channel &x = now[from + i];
      const Channel &y = before[at + i];
      if (!(x == y) || x.texts().text(channelcolumns::kName).bytes().data() !=
                           y.texts().text(channelcolumns::kName).bytes().data())
        return false;
    }
    return true;
  };

  struct Step {
    const char *name;
    std::function<void()> write;
    QStringList expected;
    bool sameList;
    // Rows kept from the list before: first row now, first row before, count.
    std::size_t from, at, count;
  };
  SourcesCompanion stamp;
  // Changes the source row but nothing that the channel list shows. The watch still delivers, and
  // what it delivers has to be the earlier list itself.
  stamp.lastError = OptText(QStringLiteral("network"));
  SourcesCompanion off;
  off.enabled = false;
  const QStringList all = {"a0", "a1", "a2", "b0", "b1"};
  // Each step is compared with the list that the step before has left. In the second, n0 to n2 are
  // new and b0 and b1 stay, so two rows from index 3 are kept from index 3. In the last two steps
  // the three rows of the first source stay in front.
  const std::vector<Step> steps = {
      {"error stamp", [&] { awaitBlocking(db_.updateSource(b, stamp)); }, all, true, 0, 0, 5},
      {"first source refreshed",
       [&] { awaitBlocking(db_.replaceChannels(a, entries(3, QStringLiteral("n")))); },
       {"n0", "n1", "n2", "b0", "b1"},
       false,
       3,
       3,
       2},
      {"last source refreshed",
       [&] { awaitBlocking(db_.replaceChannels(b, entries(1, QStringLiteral("c")))); },
       {"n0", "n1", "n2", "c0"},
       false,
       0,
       0,
       3},
      {"last source disabled",
       [&] { awaitBlocking(db_.updateSource(b, off)); },
       {"n0", "n1", "n2"},
       false,
       0,
       0,
       3},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t delivered = seen.size();
    step.write();
    // Expects exactly one more delivery for a step, since a step makes one write. Taking the
    // number before the write matters, or a quick delivery could already be part of it.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == delivered + 1; }));
    const auto &before = *seen[delivered - 1];
    const auto &now = *seen.back();
    EXPECT_EQ(names(now), step.expected);
    EXPECT_EQ(seen.back() == seen[delivered - 1], step.sameList);
    EXPECT_TRUE(shared(now, step.from, before, step.at, step.count));
  }
}

// Change sets and playlist entries are stored from views of their texts:
// every field arrives as given, an empty text stays a text and not NULL.
TEST_F(QueriesTest, ChannelTextsArriveAsGivenFromEitherKindOfEntry) {
  const auto id = awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("A"))));
  // Sorts by position, so the checks do not rely on the order in which allChannels gives its rows.
  const auto rows = [&] {
    auto all = awaitBlocking(db_.allChannels());
    std::sort(all.begin(), all.end(),
              [](const Channel &a, const Channel &b) { return a.position < b.position; });
    return all;
  };

  auto withEmpty = entry(QStringLiteral("Empty id"), QStringLiteral("http://e"));
  withEmpty.tvgId = QString(u""_qs);
  withEmpty.catchupDays = OptInt(2);
  awaitBlocking(db_.replaceChannels(id, {withEmpty}));
  ASSERT_EQ(rows().size(), 1u);
  // The id was set to an empty text and has to come back as present and empty. The guide name was
  // not set and has to come back as absent.
  EXPECT_EQ(rows()[0].tvgId(), std::optional<QStringView>(u""));
  EXPECT_FALSE(rows()[0].tvgName().has_value());
  EXPECT_EQ(rows()[0].catchupDays, OptInt(2));

  // Rows as entries: every column arrives as given.
  Channel full;
  // Fills the columns a playlist can give, with a different text in each, so that two columns
  // swapped on the way would show. The second channel has a name and an address and nothing else,
  // which checks the absent values.
  full.setName(u"Kan 11");
  full.setUrl(u"http://kan/11");
  full.setTvgId(u"kan11.il");
  full.setTvgName(u"Kan 11 HD");
  full.setLogo(u"http://l/k.png");
  full.groupTitle = u"News;Hebrew"_qs;
  full.language = u"heb"_qs;
  full.country = u"IL"_qs;
  full.userAgent = u"UA/1"_qs;
  full.referrer = u"http://ref"_qs;
  full.catchupType = u"shift"_qs;
  full.catchupDays = 3;
  full.catchupSource = u"?utc={utc}"_qs;
  Channel bare;
  bare.setName(u"Bare");
  bare.setUrl(u"http://bare");
  awaitBlocking(db_.replaceChannels(id, std::vector<Channel>{full, bare}));
  const std::vector<Channel> stored = rows();
  ASSERT_EQ(stored.size(), 2u);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    Channel expected = i == 0 ? full : bare;
    // The id, the source and the position are given by the database when it stores the row, so
    // they are filled in before the whole rows are compared.
    expected.id = stored[i].id;
    expected.sourceId = id;
    expected.position = static_cast<std::int64_t>(i);
    EXPECT_EQ(stored[i], expected) << stored[i].toString().toStdString();
  }
}

TEST_F(QueriesTest, SourceUpdatesTouchOnlyPresentColumns) {
  const auto id =
      awaitBlocking(db_.addSource(SourcesCompanion::insert(QStringLiteral("S"), QStringLiteral("http://x"))));
  SourcesCompanion failed;
  failed.lastError = QStringLiteral("timeout");
  failed.channelCount = 7;
  // The future gives the number of rows changed, here the one with this id.
  EXPECT_EQ(awaitBlocking(db_.updateSource(id, failed)), 1);
  SourcesCompanion enable;
  enable.enabled = false;
  awaitBlocking(db_.updateSource(id, enable));
  Source s = awaitBlocking(db_.sourceById(id));
  EXPECT_EQ(s.lastError, OptText(QStringLiteral("timeout")));
  EXPECT_EQ(s.channelCount, 7);
  EXPECT_EQ(s.url, OptText(QStringLiteral("http://x")));
  SourcesCompanion cleared;
  // Assigning nullopt makes the column present with a null value, so the stored error is cleared.
  // A column that is not assigned at all is absent and keeps what it had, as the address did
  // above.
  cleared.lastError = std::nullopt;
  awaitBlocking(db_.updateSource(id, cleared));
  EXPECT_FALSE(awaitBlocking(db_.sourceById(id)).lastError.has_value());
  awaitBlocking(db_.deleteSource(id));
  // A plain EXPECT_THROW would accept a failure of another kind. Catching the exception lets the
  // test check that the row is reported as missing, and FAIL covers the case where nothing is
  // thrown.
  try {
    awaitBlocking(db_.sourceById(id));
    FAIL();
  } catch (const DatabaseException &e) {
    EXPECT_EQ(e.kind(), DatabaseException::Kind::NoSuchRow);
  }
}

TEST_F(QueriesTest, GuideQueries) {
  const QString g = QStringLiteral("http://guide");
  // The ids are set by hand because the version checked below depends on the largest one.
  auto prog = [&](const char *ch, qint64 start, qint64 stop, std::int64_t id) {
    auto p =
        EpgProgramsCompanion::insert(QString::fromLatin1(ch), at(start), at(stop), QStringLiteral("T"), g);
    p.id = id;
    return p;
  };
  auto version = db_.watchEpgVersion();
  ASSERT_TRUE(waitUntil([&] { return version->latestResult() != nullptr; }));
  EXPECT_EQ(*version->latestResult(), 0);
  awaitBlocking(
      db_.replaceEpgSource(g, {EpgChannelsCompanion::insert(QStringLiteral("c1"), QStringLiteral("One"), g)},
                           {prog("c2", 100, 200, 3), prog("c1", 200, 300, 7)}));
  ASSERT_TRUE(waitUntil([&] { return *version->latestResult() != 0; }));
  // The version is the number of programmes times 31, combined by exclusive or with the largest
  // id: 2 * 31 is 62, and 62 ^ 7 is 57. An empty guide gives 0, as checked before the import.
  EXPECT_EQ(*version->latestResult(), 57);
  // A guide that fails part-way leaves the stored one whole.
  EpgProgramsCompanion untitled;
  // Only the channel is set, so storing this row fails. The valid programme before it must not
  // remain, and the two stored earlier must still be there.
  untitled.channelId = QStringLiteral("c1");
  EXPECT_THROW(awaitBlocking(db_.replaceEpgSource(g, {}, {prog("c1", 1, 2, 20), untitled})),
               DatabaseException);
  EXPECT_EQ(awaitBlocking(db_.programsBetween(at(0), at(1000))).size(), 2u);

  // Strict bounds; an empty id set gives nothing; a 40,000-element set binds as one value.
  EXPECT_EQ(awaitBlocking(db_.programsBetween(at(200), at(300))).size(), 1u);
  EXPECT_EQ(awaitBlocking(db_.programsBetween(at(0), at(1000))).size(), 2u);
  // Leaving the list out means no filter on channels, while a list without ids matches no channel.
  EXPECT_TRUE(awaitBlocking(db_.programsBetween(at(0), at(1000), QList<QString>{})).empty());
  QList<QString> many;
  for (int i = 0; i < 40000; ++i) many << QStringLiteral("x%1").arg(i);
  many << QStringLiteral("c2");
  const auto found = awaitBlocking(db_.programsBetween(at(0), at(1000), many));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].channelId, QStringLiteral("c2"));
  // The same large list now serves as the guides to keep, with the address of this guide added in
  // place of the channel id. The programmes are then judged by time alone: the one that stopped at
  // 200 goes before 250, and the one that stops at 300 stays.
  many.removeLast();
  many << g;
  awaitBlocking(db_.cleanupEpg(at(250), many));
  const auto left = awaitBlocking(db_.programsBetween(at(0), at(1000)));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, 7);

  awaitBlocking(db_.setEpgMatch(QStringLiteral("k"), QStringLiteral("c1")));
  // Stores over the match just made, so one row remains for the key. An empty id is a match in its
  // own right and has to be stored, unlike nullopt, which asks for the removal.
  awaitBlocking(db_.setEpgMatch(QStringLiteral("k"), QString()));
  auto matches = db_.watchEpgMatches();
  ASSERT_TRUE(waitUntil([&] { return matches->latestResult() != nullptr; }));
  ASSERT_EQ(matches->latestResult()->size(), 1u);
  EXPECT_EQ(matches->latestResult()->front().epgChannelId, QString());
}

// A guide stored in steps: hidden while written, visible whole at the swap,
// the replaced rows hidden at once and removed a chunk at a time.
TEST_F(QueriesTest, GuideImportInSteps) {
  const QString g = QStringLiteral("http://guide");
  const QString other = QStringLiteral("http://other");
  auto programme = [](const char *ch, qint64 start, const char *title) {
    EpgProgram p;
    p.channelId = QString::fromLatin1(ch);
    p.start = at(start);
    p.stop = at(start + 100);
    p.title = QString::fromLatin1(title);
    p.description = QStringLiteral("d");
    return p;
  };
  auto titles = [&] {
    QStringList out;
    for (const EpgProgram &p : awaitBlocking(db_.programsBetween(at(0), at(100000)))) out << p.title;
    return out;
  };
  awaitBlocking(db_.replaceEpgSource(
      g, {EpgChannelsCompanion::insert(QStringLiteral("c1"), QStringLiteral("Old"), g)},
      {EpgProgramsCompanion::insert(QStringLiteral("c1"), at(100), at(200), QStringLiteral("old"), g)}));
  // A second guide that no later step touches. Its programme has to show up in each of the
  // readings below, before and after the swap.
  awaitBlocking(db_.replaceEpgSource(
      other, {},
      {EpgProgramsCompanion::insert(QStringLiteral("o1"), at(100), at(200), QStringLiteral("kept"), other)}));
  auto version = db_.watchEpgVersion();
  auto channels = db_.watchEpgChannels();
  barrier(db_);
  const std::int64_t before = *version->latestResult();

  // From here to the commit the new rows are stored under this generation. Three chunks of two
  // programmes make six rows, while readers still get the old programme and the version does not
  // move.
  const std::int64_t generation = awaitBlocking(db_.beginEpgImport(g));
  for (int i = 0; i < 3; ++i)
    awaitBlocking(db_.addEpgImportPrograms(
        generation, g, {programme("c1", 1000 * i, "new"), programme("c2", 1000 * i, "new")}));
  barrier(db_);
  EXPECT_EQ(titles(), (QStringList{"old", "kept"}));
  EXPECT_EQ(*version->latestResult(), before);
  EXPECT_EQ(awaitBlocking(db_.hiddenEpgGenerations()), QList<std::int64_t>{generation});
  // Only a hidden generation of the same address takes rows.
  EXPECT_THROW(awaitBlocking(db_.addEpgImportPrograms(generation, other, {programme("c1", 0, "x")})),
               DatabaseException);

  // The commit makes the new generation visible and returns those it has replaced. Their tables
  // still exist at this point, and the caller has to drop them.
  const QList<std::int64_t> replaced = awaitBlocking(db_.commitEpgImport(
      generation, g, {EpgChannelsCompanion::insert(QStringLiteral("c2"), QStringLiteral("New"), g)}));
  ASSERT_EQ(replaced.size(), 1);
  barrier(db_);
  EXPECT_EQ(titles(), (QStringList{"new", "new", "new", "new", "new", "new", "kept"}));
  ASSERT_EQ(channels->latestResult()->size(), 1u);
  EXPECT_EQ(channels->latestResult()->front().names, QStringLiteral("New"));
  EXPECT_NE(*version->latestResult(), before);
  const std::int64_t after = *version->latestResult();
  // The version counts what readers see: 7 rows, the largest id among them.
  std::int64_t maxId = 0;
  for (const EpgProgram &p : awaitBlocking(db_.programsBetween(at(0), at(100000))))
    maxId = std::max(maxId, p.id);
  // Worked out from the rows a reader gets: six new programmes and the kept one. The replaced
  // programme is still in the file and would make it eight if hidden rows were counted.
  EXPECT_EQ(after, (7 * 31) ^ maxId);
  EXPECT_THROW(awaitBlocking(db_.commitEpgImport(generation, g, {})), DatabaseException);  // no longer hidden

  // The replaced generation's table goes whole; a current one is never removed.
  const auto hasTable = [&](std::int64_t of) {
    // Looks for the table itself through a connection of its own, because the hidden rows cannot
    // be seen through the normal queries.
    return test::RawDb(db_.filePath())
               .one("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'epg_programs_" +
                    std::to_string(of) + "'") == "1";
  };
  EXPECT_TRUE(hasTable(replaced[0]));
  awaitBlocking(db_.dropEpgGeneration(replaced[0]));
  // The call for the current generation succeeds without removing anything, as the check of its
  // table below shows.
  awaitBlocking(db_.dropEpgGeneration(generation));
  EXPECT_FALSE(hasTable(replaced[0]));
  EXPECT_TRUE(hasTable(generation));
  EXPECT_TRUE(awaitBlocking(db_.hiddenEpgGenerations()).isEmpty());
  EXPECT_EQ(test::RawDb(db_.filePath()).one("SELECT COUNT(*) FROM epg_programs"), "7");
  barrier(db_);
  // Readers saw no change when the hidden table went, so the version must stay as it was after the
  // swap.
  EXPECT_EQ(*version->latestResult(), after);
}

// A chunk of any size is stored whole, each programme once with its own
// values (null and empty texts apart); programmes of one channel and start
// keep the order they were given in. The replaced rows are hidden at the
// swap and go with their table.
TEST_F(QueriesTest, GuideImportStoresEachChunkAsGiven) {
  const QString g = QStringLiteral("http://guide");
  // Both sides are put in order of channel and start, so they can be compared index by index
  // whatever order the query gives. The id decides between rows that agree in both.
  const auto key = [](const EpgProgram &p) { return std::make_tuple(p.channelId, p.start, p.id); };
  // Programmes in every programme table, hidden ones included.
  const auto rowsInFile = [&] {
    // Adds up the tables by name, so the sum has the rows of replaced generations too, which
    // programsBetween leaves out.
    test::RawDb raw(db_.filePath());
    std::int64_t rows = 0;
    for (const std::string &t :
         raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'epg_programs_[0-9]*'"))
      rows += std::stoll(raw.one("SELECT COUNT(*) FROM \"" + t + "\""));
    return rows;
  };
  std::int64_t previous = 0;
  // Each round imports the same guide again and replaces the round before, so the expected totals
  // depend on the order of the sizes.
  for (int size : {1, 2, 63, 64, 65, 1000}) {
    SCOPED_TRACE(size);
    std::vector<EpgProgram> chunk;
    for (int i = 0; i < size; ++i) {
      EpgProgram p;
      // Neighbours share a channel, and the channel numbers mostly fall as i rises: with a size of
      // 65, programmes 0 and 1 get c2, and 2 and 3 get c1. The rows are thus not given in channel
      // order. The difference stays above 0, so the remainder is not negative.
      p.channelId = QStringLiteral("c%1").arg((size - i / 2) % 7);
      p.start = at(1000 + i * 100);
      p.stop = at(1100 + i * 100);
      // Hebrew letters and a character outside the basic plane take several bytes each in UTF-8,
      // so a text length counted in the wrong unit would cut or spoil the title.
      p.title = QStringLiteral("חדשות %1 \U0001F4FA").arg(i);
      // The steps of 2, 3 and 5 mix set and unset fields in many ways. Programme 7 has no
      // subtitle, an empty description and no category; programme 8 has a subtitle and a
      // description. A value kept from the row before would therefore be noticed.
      if (i % 2 == 0) p.subTitle = QStringLiteral("part %1").arg(i);
      if (i % 3 != 0) p.description = i % 3 == 1 ? QString() : QStringLiteral("Ünïcode %1").arg(i);
      if (i % 5 == 0) p.category = QStringLiteral("News");
      chunk.push_back(p);
    }
    const std::int64_t generation = awaitBlocking(db_.beginEpgImport(g));
    awaitBlocking(db_.addEpgImportPrograms(generation, g, chunk));
    const QList<std::int64_t> replaced = awaitBlocking(db_.commitEpgImport(generation, g, {}));
    // The first round finds no earlier guide, so there is nothing to drop. In the second the file
    // holds 2 + 1 programmes after the swap, and 2 once the replaced table is gone.
    if (previous > 0) {
      ASSERT_EQ(replaced.size(), 1);
      EXPECT_EQ(rowsInFile(), size + previous);
      awaitBlocking(db_.dropEpgGeneration(replaced[0]));
      EXPECT_EQ(rowsInFile(), size);
    }
    previous = size;

    std::vector<EpgProgram> read = awaitBlocking(db_.programsBetween(at(0), at(1000000)));
    ASSERT_EQ(read.size(), chunk.size());
    std::sort(read.begin(), read.end(),
              [&](const EpgProgram &a, const EpgProgram &b) { return key(a) < key(b); });
    std::stable_sort(chunk.begin(), chunk.end(), [](const EpgProgram &a, const EpgProgram &b) {
      return std::tie(a.channelId, a.start) < std::tie(b.channelId, b.start);
    });
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read[i].channelId, chunk[i].channelId);
      EXPECT_EQ(read[i].start, chunk[i].start);
      EXPECT_EQ(read[i].stop, chunk[i].stop);
      EXPECT_EQ(read[i].title, chunk[i].title);
      EXPECT_EQ(read[i].subTitle, chunk[i].subTitle);
      EXPECT_EQ(read[i].description, chunk[i].description);
      EXPECT_EQ(read[i].category, chunk[i].category);
      // The programmes were built without an address, so this one comes from the argument of the
      // import call.
      EXPECT_EQ(read[i].sourceUrl, g);
    }
  }
}

TEST_F(QueriesTest, FavouritesHistoryAndReminders) {
  auto favs = db_.watchFavorites();
  awaitBlocking(db_.addFavorite(QStringLiteral("a"), QStringLiteral("A")));
  // Gives the row a time and a position that the later checks can name. The change is made through
  // another connection, and the next addition through the database brings the watch up to date.
  test::RawDb(db_.filePath()).exec("UPDATE favorites SET added_at = 1000, position = 5;");
  awaitBlocking(db_.addFavorite(QStringLiteral("b"), QStringLiteral("B")));
  awaitBlocking(db_.addFavorite(QStringLiteral("a"), QStringLiteral("A2")));  // renamed, moved to the end
  barrier(db_);
  ASSERT_TRUE(favs->latestResult());
  const std::vector<Favorite> &f = *favs->latestResult();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].channelKey, QStringLiteral("b"));
  // One more than the highest position, 5. Adding a again then moves it to 7 with its new name,
  // while the time of its first addition stays at 1000.
  EXPECT_EQ(f[0].position, 6);
  EXPECT_EQ(f[1].name, QStringLiteral("A2"));
  EXPECT_EQ(f[1].position, 7);
  EXPECT_EQ(f[1].addedAt.toSecsSinceEpoch(), 1000);
  awaitBlocking(db_.reorderFavorites({QStringLiteral("a"), QStringLiteral("missing"), QStringLiteral("b")}));
  barrier(db_);
  EXPECT_EQ(favs->latestResult()->front().channelKey, QStringLiteral("a"));
  // Positions follow the index in the given list. The missing key has no row to update but uses up
  // 1, so a is at 0 and b at 2.
  EXPECT_EQ(favs->latestResult()->back().position, 2);

  // Many quick additions each get a position of their own.
  for (int i = 0; i < 20; ++i) (void)db_.addFavorite(QStringLiteral("q%1").arg(i), QString());
  barrier(db_);
  std::set<std::int64_t> positions;
  for (const Favorite &x : *favs->latestResult()) positions.insert(x.position);
  // The two earlier favourites and the twenty new ones. The additions were queued without waiting,
  // and a position given out twice would make the set smaller.
  EXPECT_EQ(positions.size(), 22u);

  // History: totals add up, the newest 100 stay, the watch shows 30.
  test::RawDb raw(db_.filePath());
  // Fills the history to its limit with old1 to old100, old1 being the oldest. The next channel
  // watched then makes 101 rows, and old1 has to go.
  raw.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
      "INSERT INTO watch_history SELECT 'old' || i, 'Old', 1000 + i, 5 FROM n;");
  auto history = db_.watchHistoryEntries();
  // Three calls for one channel make one row: the seconds add up to 0 + 20 + 20, and the last name
  // is kept. The first call shows that a row is made even for no time at all.
  awaitBlocking(db_.recordWatching(QStringLiteral("new"), QStringLiteral("N"), 0));
  awaitBlocking(db_.recordWatching(QStringLiteral("new"), QStringLiteral("N2"), 20));
  awaitBlocking(db_.recordWatching(QStringLiteral("new"), QStringLiteral("N3"), 20));
  EXPECT_EQ(raw.one("SELECT COUNT(*) FROM watch_history"), "100");
  EXPECT_EQ(raw.one("SELECT COUNT(*) FROM watch_history WHERE channel_key = 'old1'"), "0");
  barrier(db_);
  ASSERT_EQ(history->latestResult()->size(), 30u);
  EXPECT_EQ(history->latestResult()->front().channelKey, QStringLiteral("new"));
  EXPECT_EQ(history->latestResult()->front().totalSeconds, 40);
  EXPECT_EQ(history->latestResult()->front().name, QStringLiteral("N3"));

  const auto id = awaitBlocking(db_.addReminder(RemindersCompanion::insert(
      QStringLiteral("k"), QStringLiteral("K"), QStringLiteral("e"), QStringLiteral("T"), at(9000))));
  // Added second but starting earlier, so its place at the front shows that the watch orders by
  // start and not by insertion.
  awaitBlocking(db_.addReminder(RemindersCompanion::insert(
      QStringLiteral("k"), QStringLiteral("K"), QStringLiteral("e"), QStringLiteral("T0"), at(100))));
  auto reminders = db_.watchReminders();
  barrier(db_);
  ASSERT_EQ(reminders->latestResult()->size(), 2u);
  EXPECT_EQ(reminders->latestResult()->front().title, QStringLiteral("T0"));
  awaitBlocking(db_.deleteReminder(id));
  barrier(db_);
  EXPECT_EQ(reminders->latestResult()->size(), 1u);
}

}  // namespace
}  // namespace solvane

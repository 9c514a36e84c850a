// The channel lists over a real database: adult filter, adult section and
// quality rules, hidden and unchecked channels and per-source link counts.
#include "data/db/app_database.h"
#include "data/m3u/content_filter.h"
#include "data/m3u/m3u_parser.h"
#include "domain/graph/adult_controller.h"
#include "domain/graph/channel_providers.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include "domain/graph/health_throttle.h"
#include "domain/graph/user_scrolling.h"
#include "fake_clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Rows land in the group "News" unless a test names another one. The group matters here because
// the adult classifier is given a group as well as a name.
M3uEntry entry(const QString &name, const QString &url, const QString &group = QStringLiteral("News")) {
  M3uEntry e;
  e.setName(name);
  e.setUrl(url);
  e.groupTitle = group;
  return e;
}

// Keeps the list's order and any repeats, so comparing two results also checks how the channels
// are sorted.
QStringList names(const MergedChannelList &list) {
  QStringList out;
  for (const auto &c : list) out << c->name;
  return out;
}

// All tests of this fixture share one database, which is filled once and afterwards only read.
// What differs between tests is the scope and its preferences, so a test that wrote to the
// database would change the counts the others expect.
class ChannelPipelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new test::TempDir;
    db = std::make_shared<AppDatabase>(dir->file(QStringLiteral("tovin.sqlite")));
    const auto add = [](SourcesCompanion s) { return test::await(db->addSource(std::move(s))); };
    main = add(SourcesCompanion::insert(QStringLiteral("Main"), OptText(QStringLiteral("http://x/a.m3u"))));
    // The catalog id is what makes this source the adult section. Its name "Mine" gives no hint of
    // that, so a test cannot pass by matching on the source's name.
    adult = add(SourcesCompanion::insert(QStringLiteral("Mine"), OptText(QStringLiteral("http://x/b.m3u")),
                                         true, 24, {}, OptText(kAdultCatalogId)));
    // The last argument adds the source as disabled. Its channel and its health row exist in the
    // database but must show up in no list and no count.
    off = add(
        SourcesCompanion::insert(QStringLiteral("Off"), OptText(QStringLiteral("http://x/c.m3u")), false));
    // "Hot Night" is the one row here with an adult group. The other four share the default group
    // and differ in their health: working, dead, unchecked and working at a low resolution.
    test::await(db->replaceChannels(
        main, std::vector<M3uEntry>{entry("News HD", "http://s/a1"), entry("Hot Night", "http://s/a2", "XXX"),
                                    entry("Sport", "http://s/a3"), entry("Movies", "http://s/a4"),
                                    entry("Low", "http://s/a5")}));
    // "Private One" has "Hot Night" as its group here, so a later test can tell whether the open
    // section replaced the group that came with the row.
    test::await(
        db->replaceChannels(adult, std::vector<M3uEntry>{entry("Private One", "http://s/b1", "Hot Night"),
                                                         entry("Private Dead", "http://s/b2")}));
    test::await(db->replaceChannels(off, std::vector<M3uEntry>{entry("Disabled", "http://s/c1")}));
    const QDateTime now = QDateTime::currentDateTime();
    // Five of the eight links get a verdict. Those ending in a2, a4 and b1 have no row and so
    // count as unchecked. "News HD" works at 1080 lines and "Low" at 360, which puts a minimum of
    // 720 between them.
    test::await(db->saveHealth({
        StreamHealthCompanion::insert("http://s/a1", "ok", now, 100, 1920, 1080),
        StreamHealthCompanion::insert("http://s/a3", "dead", now),
        StreamHealthCompanion::insert("http://s/a5", "ok", now, 100, 640, 360),
        StreamHealthCompanion::insert("http://s/b2", "geo_blocked", now),
        StreamHealthCompanion::insert("http://s/c1", "ok", now, 100, 1920, 1080),
    }));
  }
  static void TearDownTestSuite() {
    // The database is let go before the directory that holds its file.
    db.reset();
    delete dir;
  }

  // A scope over the shared database with these settings; the lists loaded.
  std::unique_ptr<ProviderScope> scopeWith(bool hideAdult, bool open, bool qualityOnly, int minHeight) {
    // Each scope gets a new, empty preference file, so no setting carries over from an earlier
    // case. Assigning here drops the previous directory, so the scope that used it should be gone
    // by then, as it is in the loop over the cases.
    prefsDir = std::make_unique<test::TempDir>();
    auto prefs = PreferenceStore::load(prefsDir->file(QStringLiteral("preferences.json")));
    // The settings are written and awaited before the scope exists, so its providers start with
    // them and not with the defaults.
    test::awaitBlocking(prefs->setBool("hideAdult", hideAdult));
    test::awaitBlocking(prefs->setBool("qualityOnly", qualityOnly));
    test::awaitBlocking(prefs->setInt("minQualityHeight", minHeight));
    // The age check is stored as passed before the section is opened further down.
    test::awaitBlocking(prefs->setBool("adultAgeVerified", true));
    auto scope = std::make_unique<ProviderScope>(std::vector<Override>{
        databaseProvider.overrideWithValue(db), prefsProvider.overrideWithValue(prefs)});
    if (open) scope->notifier(adultProvider).open();
    // The lists load asynchronously, and each poll reads the providers again. The adult source ids
    // must also be there: until they are known, rows of the section could not be told from
    // ordinary ones. A timeout fails the test but still returns the scope.
    EXPECT_TRUE(test::waitUntil([&] {
      return scope->read(healthProvider).hasValue() && scope->read(channelsProvider).hasValue() &&
             !scope->read(adultSourceIdsProvider)->isEmpty();
    }));
    return scope;
  }

  // Static, because SetUpTestSuite runs before there is a fixture object. The ids are those the
  // database handed out, so tests compare against them and not against fixed numbers.
  static inline test::TempDir *dir = nullptr;
  static inline std::shared_ptr<AppDatabase> db;
  static inline std::int64_t main = 0, adult = 0, off = 0;
  // Belongs to the fixture, so the preference file's directory outlives the scope, which is a
  // local of the test body.
  std::unique_ptr<test::TempDir> prefsDir;
};

TEST_F(ChannelPipelineTest, AdultFilterSectionAndQualityRules) {
  // The premise of the first two cases: if the classifier let this row pass, the two lists could
  // not differ by "Hot Night".
  ASSERT_TRUE(isAdultChannel(QStringLiteral("XXX"), QStringLiteral("Hot Night"), {}, {}));
  struct Case {
    bool hideAdult, open, qualityOnly;
    int minHeight;
    QStringList visible, hidden;
  };
  // A row kept out by the adult filter, or by a closed section, appears in neither list: "hidden"
  // holds only what health and quality removed. In the fourth case "Movies" goes as unchecked and
  // "Low" because 360 is below 720, while "Private One" stays although it is unchecked too. With a
  // minimum of 0 in the last case "Low" is back.
  const Case cases[] = {
      // Broken channels are hidden even without the quality filter.
      {true, false, false, 0, {"News HD", "Movies", "Low"}, {"Sport"}},
      {false, false, false, 0, {"News HD", "Hot Night", "Movies", "Low"}, {"Sport"}},
      // The open section's rows join, whatever the classifier says of them.
      {true, true, false, 0, {"News HD", "Movies", "Low", "Private One"}, {"Sport", "Private Dead"}},
      // With the quality filter they stay whole unless all their links are broken.
      {true, true, true, 720, {"News HD", "Private One"}, {"Sport", "Movies", "Low", "Private Dead"}},
      {true, false, true, 0, {"News HD", "Low"}, {"Sport", "Movies"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "hide " << c.hideAdult << " open " << c.open << " quality "
                                    << c.qualityOnly << " min " << c.minHeight);
    auto scope = scopeWith(c.hideAdult, c.open, c.qualityOnly, c.minHeight);
    // Order counts in both comparisons: the rows of the main source come first, those of the
    // section after them.
    EXPECT_EQ(names(*scope->read(channelsProvider)), c.visible);
    EXPECT_EQ(names(*scope->read(hiddenChannelsProvider)), c.hidden);
  }
}

TEST_F(ChannelPipelineTest, OpenSectionRegroupsAsXxxAndLockRemovesItAtOnce) {
  auto scope = scopeWith(true, true, false, 0);
  const auto visible = scope->read(channelsProvider);
  const auto it =
      std::find_if(visible->begin(), visible->end(), [](const auto &c) { return c->name == "Private One"; });
  ASSERT_NE(it, visible->end());
  // The row was stored with the group "Hot Night"; in the open section it is listed under "XXX"
  // instead.
  EXPECT_EQ((*it)->groups, QStringLiteral("XXX"));

  scope->notifier(adultProvider).lock();
  // Read without a flush: the merged list must already leave out the section's rows in the same
  // turn as lock(). The visible list is checked after the flush.
  const auto merged = scope->read(mergedChannelsProvider);
  EXPECT_FALSE(names(*merged).contains("Private One"));
  scope->flush();  // the end of this event-loop turn
  EXPECT_FALSE(names(*scope->read(channelsProvider)).contains("Private One"));
  // Locking closes the section but keeps the passed age check.
  EXPECT_TRUE(scope->read(adultProvider)->ageVerified);
}

TEST_F(ChannelPipelineTest, SummariesOfTheMergedList) {
  auto scope = scopeWith(false, true, false, 0);
  // Hot Night, Movies, Private One have no health row.
  EXPECT_EQ(scope->read(uncheckedCountProvider), 3);
  // The numbers are links checked, links in total and links that work. The main source has
  // verdicts for a1, a3 and a5, of which a3 is dead, so 3, 5, 2. The section has one verdict for
  // two links, and it is a broken one.
  const SourceHealthMap expected{{main, {3, 5, 2}}, {adult, {1, 2, 0}}};  // the disabled source is absent
  EXPECT_EQ(*scope->read(sourceHealthProvider), expected);
}

TEST_F(ChannelPipelineTest, HealthPublicationKeepsTheRowsAndMergesAgain) {
  auto scope = scopeWith(true, false, false, 0);
  const auto before = scope->read(mergedChannelsProvider);
  // The same inputs give the same merge; a new health map re-ranks only.
  scope->invalidate(healthProvider);
  ASSERT_TRUE(test::waitUntil([&] { return scope->read(healthProvider).hasValue(); }));
  const auto after = scope->read(mergedChannelsProvider);
  ASSERT_EQ(names(*before), names(*after));
  // Beyond the equal names, the first link must carry the same row as before the new health map.
  EXPECT_EQ((*before)[0]->links[0].channel, (*after)[0]->links[0].channel);
}

// The provider publishes the database's health rows through the throttle.
TEST(HealthProvider, ThrottlesTheDatabaseHealthRows) {
  test::TempDir dir;
  auto db = std::make_shared<AppDatabase>(dir.file(QStringLiteral("tovin.sqlite")));
  // Points at the clock that the throttle owns. It is set when the provider asks the factory for a
  // clock and is valid only while the scope below lives.
  test::FakeClock *clock = nullptr;
  setHealthClockFactory([&clock] {
    auto c = std::make_unique<test::FakeClock>();
    clock = c.get();
    return c;
  });
  const QDateTime now = QDateTime::currentDateTime();
  test::await(db->saveHealth({StreamHealthCompanion::insert("http://s/1", "ok", now)}));
  {
    // The inner block ends the subscription and the scope, and with them the use of the clock,
    // before the factory is taken away.
    ProviderScope scope({databaseProvider.overrideWithValue(db)});
    std::vector<qsizetype> sizes;
    // Records the row count of each publication and skips states without a value, so the number of
    // entries is the number of publications.
    Subscription sub =
        scope.listen(healthProvider, [&](const auto &, const AsyncValue<HealthPublication> &v) {
          if (v.hasValue()) sizes.push_back(v->byUrl->size());
        });
    ASSERT_TRUE(test::waitUntil([&] { return sizes.size() == 1; }));
    EXPECT_EQ(sizes[0], 1);

    test::await(db->saveHealth({StreamHealthCompanion::insert("http://s/2", "dead", now)}));
    // The new row reaches the throttle through the event loop, so the test waits for the timer.
    // Advancing the clock earlier would move time before there is anything to hold back.
    ASSERT_TRUE(test::waitUntil([&] { return clock->armed(); }));  // the newer rows wait
    setUserScrolling(true);
    // The fake time is still 0, so the timer is due at 8 s. It fires, finds the user scrolling and
    // is armed again for 600 ms later. Nothing is published until the retry at 8.6 s.
    clock->advance(std::chrono::seconds(8));
    EXPECT_EQ(sizes.size(), 1u);
    setUserScrolling(false);
    clock->advance(std::chrono::milliseconds(600));
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], 2);
  }
  // The factory refers to a local of this test, so it must not stay installed once the test
  // returns.
  setHealthClockFactory(nullptr);
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

// A refresh brings new row ids: the verdicts follow the rows instead of
// piling up, and rows of the adult section are never classified.
TEST(AdultRowFilter, VerdictsFollowTheCurrentRows) {
  // Builds three rows with consecutive ids. The third belongs to source 9, the others to source 1.
  const auto rowsWith = [](std::int64_t firstId) {
    std::vector<Channel> rows(3);
    const char *names[] = {"News One", "XXX Night", "Section row"};
    for (int i = 0; i < 3; ++i) {
      rows[static_cast<std::size_t>(i)].id = firstId + i;
      rows[static_cast<std::size_t>(i)].sourceId = i == 2 ? 9 : 1;
      rows[static_cast<std::size_t>(i)].setName(QString::fromLatin1(names[i]));
      rows[static_cast<std::size_t>(i)].setUrl(QStringLiteral("http://127.0.0.1/%1").arg(firstId + i));
    }
    return std::make_shared<const std::vector<Channel>>(std::move(rows));
  };
  const QSet<std::int64_t> section{9};
  // Lives outside the loop on purpose: the second pass starts with the verdicts of the first and
  // has to get rid of them.
  AdultVerdicts verdicts;
  for (const std::int64_t firstId : {1, 100}) {
    const auto kept = filterAdultRows(rowsWith(firstId), AdultFilterInput{true, &section, false}, verdicts);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->name(), u"News One");
    // After the pass that starts at 100 the map holds 100 and 101 only. The ids 1 and 2 are gone,
    // and the section's row 102 was dropped without getting a verdict.
    EXPECT_EQ(verdicts, (AdultVerdicts{{firstId, false}, {firstId + 1, true}}));
  }
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

// A row list large enough to be merged on the worker pool.
std::shared_ptr<const std::vector<Channel>> largeRows(const QString &prefix, std::int64_t firstId) {
  constexpr int kRows = 12000;
  std::vector<Channel> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    Channel &c = rows[static_cast<std::size_t>(i)];
    // Callers choose ranges that do not overlap: list A has the ids 1 to 12000 and list B 20001 to
    // 32000.
    c.id = firstId + i;
    c.sourceId = 1;
    c.position = i;
    // The name and the address are unique within the list, so no two rows are joined and 12,000
    // rows give 12,000 channels.
    c.setName(QStringLiteral("%1 %2").arg(prefix).arg(i));
    c.setUrl(QStringLiteral("http://127.0.0.1/%1/%2").arg(prefix).arg(i));
  }
  return std::make_shared<const std::vector<Channel>>(std::move(rows));
}

// Rows and health come from sinks that the tests push into, not from a database. That lets a test
// decide what arrives while a merge is still running on the worker pool.
class LargeMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs = PreferenceStore::load(dir.file(QStringLiteral("preferences.json")));
    test::awaitBlocking(prefs->setBool("qualityOnly", false));  // unchecked channels are shown
    // The id must match the sourceId that largeRows gives its rows.
    std::vector<Source> sources(1);
    sources[0].id = 1;
    scope = std::make_unique<ProviderScope>(std::vector<Override>{
        prefsProvider.overrideWithValue(prefs),
        sourcesProvider.overrideWithValue(AsyncValue<std::vector<Source>>::data(std::move(sources))),
        _rawChannelsProvider.overrideWith(
            [this](Ref &, StreamSink<std::vector<Channel>> sink) { rawSink = sink; }),
        healthProvider.overrideWith([this](Ref &, StreamSink<HealthPublication> sink) { healthSink = sink; }),
    });
    // This first read starts the provider chain, which runs the overrides above and so fills both
    // sinks. Without it the next line would use an empty optional.
    ASSERT_TRUE(scope->read(channelsProvider).isLoading());
    // An empty health map goes out up front, so tests that do not care about health only have to
    // push rows.
    healthSink->data(HealthPublication::whole(std::make_shared<const HealthByUrl>()));
  }

  // The merged list once it is no longer `before`.
  std::shared_ptr<const MergedChannelList> nextMerged(
      const std::shared_ptr<const MergedChannelList> &before) {
    // Compares the list objects, not their contents, so a new merge with equal rows counts as new
    // too. Passing nullptr waits for the first list.
    EXPECT_TRUE(test::waitUntil([&] {
      const auto merged = scope->read(mergedChannelsProvider);
      return merged.hasValue() && merged.value() != before;
    }));
    return scope->read(mergedChannelsProvider).value();
  }

  test::TempDir dir;
  std::shared_ptr<PreferenceStore> prefs;
  std::optional<StreamSink<std::vector<Channel>>> rawSink;
  std::optional<StreamSink<HealthPublication>> healthSink;
  // Declared last and so destroyed first: the overrides refer to the fixture, and the sinks, the
  // preferences and their directory must still exist while the scope closes.
  std::unique_ptr<ProviderScope> scope;
};

TEST_F(LargeMergeTest, NewRowListKeepsTheLastListPublishedUntilItsMergeIsReady) {
  rawSink->data(largeRows(QStringLiteral("A"), 1));
  scope->flush();
  EXPECT_TRUE(scope->read(mergedChannelsProvider).isLoading());  // nothing to show yet
  const auto first = nextMerged(nullptr);
  ASSERT_EQ(first->size(), 12000u);
  EXPECT_EQ(first->front()->name, QStringLiteral("A 0"));
  ASSERT_TRUE(test::waitUntil([&] { return scope->read(channelsProvider).hasValue(); }));

  // Subscribed only after the first list is shown, so each entry comes from the change to list B.
  std::vector<AsyncValue<MergedChannelList>> seen;
  Subscription sub = scope->listen(
      channelsProvider, [&](const auto &, const AsyncValue<MergedChannelList> &v) { seen.push_back(v); });
  rawSink->data(largeRows(QStringLiteral("B"), 20001));
  scope->flush();
  // Pushing the new rows has only started their merge; until it is done the very same list object
  // stays published.
  EXPECT_EQ(scope->read(mergedChannelsProvider).value(), first);
  const auto second = nextMerged(first);
  ASSERT_EQ(second->size(), 12000u);
  EXPECT_EQ(second->front()->name, QStringLiteral("B 0"));
  // The screens never saw "loading" in between.
  ASSERT_TRUE(test::waitUntil([&] { return !seen.empty() && seen.back().hasValue(); }));
  for (const auto &v : seen) EXPECT_TRUE(v.hasValue());
}

TEST_F(LargeMergeTest, LaterInputsDuringAMergeReachTheList) {
  rawSink->data(largeRows(QStringLiteral("A"), 1));
  // The flush lets the merge of list A start, so that the rows and the health map pushed below
  // arrive during it.
  scope->flush();
  // Both arrive while the first merge runs: the last rows win, ranked with
  // the last health map.
  rawSink->data(largeRows(QStringLiteral("B"), 20001));
  HealthByUrl health;
  StreamHealthData dead;
  dead.url = QStringLiteral("http://127.0.0.1/B/0");
  dead.status = QStringLiteral("dead");
  health.insert(dead.url, dead);
  healthSink->data(HealthPublication::whole(std::make_shared<const HealthByUrl>(std::move(health))));
  // Both conditions are needed: "B 0" at the front shows that the newest rows won, and allBroken()
  // that they were ranked with the newest health map. An in-between list with only one of them
  // does not end the wait.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const auto merged = scope->read(mergedChannelsProvider);
        return merged.hasValue() && merged->front()->name == QStringLiteral("B 0") &&
               merged->front()->allBroken();
      },
      test::kWaitTimeout));  // two merges of 20,000 rows: slow in a sanitizer build
  const auto visible = scope->read(channelsProvider);
  ASSERT_TRUE(visible.hasValue());
  // The merged list keeps the dead channel and only the visible one drops it, so 12,000 less one
  // remain and "B 1" moves to the front.
  EXPECT_EQ(visible->size(), 11999u);  // the dead channel is hidden
  EXPECT_EQ(visible->front()->name, QStringLiteral("B 1"));
}

TEST_F(LargeMergeTest, QualitySettingsChangedDuringAMergeDecideTheVisibleList) {
  // The worker filters with the settings of the merge's start; the screens
  // must get the settings of its end.
  rawSink->data(largeRows(QStringLiteral("A"), 1));
  scope->flush();
  // The result is not used: the read has the visible list worked out with the quality filter still
  // off before the next line turns it on.
  scope->read(channelsProvider);
  test::awaitBlocking(scope->notifier(qualityOnlyProvider).set(true));
  scope->flush();
  const auto merged = nextMerged(nullptr);
  ASSERT_EQ(merged->size(), 12000u);
  ASSERT_TRUE(test::waitUntil([&] { return scope->read(channelsProvider).hasValue(); }));
  EXPECT_TRUE(scope->read(channelsProvider)->empty());  // no link was ever checked

  test::awaitBlocking(scope->notifier(qualityOnlyProvider).set(false));
  scope->flush();
  // No wait here: once the flush is done, the full list must be readable, with no second merge to
  // wait for.
  EXPECT_EQ(scope->read(channelsProvider)->size(), 12000u);
}

TEST_F(LargeMergeTest, CountsAndHiddenChannelsFollowEachMerge) {
  const auto probe = [](const QString &url, const char *status) {
    StreamHealthData h;
    h.url = url;
    h.status = QString::fromLatin1(status);
    return h;
  };
  // One map serves both row lists. Two of its addresses belong to list A and one to list B, so the
  // counts show which rows they were made from.
  HealthByUrl health;
  for (const auto &h : {probe(u"http://127.0.0.1/A/0"_qs, "dead"), probe(u"http://127.0.0.1/A/1"_qs, "ok"),
                        probe(u"http://127.0.0.1/B/5"_qs, "geo_blocked")})
    health.insert(h.url, h);
  // Published before the rows, so the first merge already has the verdicts.
  healthSink->data(HealthPublication::whole(std::make_shared<const HealthByUrl>(std::move(health))));
  rawSink->data(largeRows(QStringLiteral("A"), 1));
  scope->flush();
  const auto first = nextMerged(nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return scope->read(channelsProvider).hasValue(); }));
  // For list A two links are checked and one of them works, which leaves 12,000 - 2 = 11,998
  // unchecked.
  EXPECT_EQ(*scope->read(sourceHealthProvider), (SourceHealthMap{{1, SourceHealth{2, 12000, 1}}}));
  EXPECT_EQ(scope->read(uncheckedCountProvider), 11998);
  ASSERT_EQ(scope->read(hiddenChannelsProvider)->size(), 1u);
  EXPECT_EQ(scope->read(hiddenChannelsProvider)->front()->name, u"A 0"_qs);

  // While the next rows are merged the last counts stay; then the new ones.
  rawSink->data(largeRows(QStringLiteral("B"), 20001));
  scope->flush();
  EXPECT_EQ(scope->read(sourceHealthProvider)->at(1).checked, 2);
  nextMerged(first);
  // Waits for the counts separately, since a new merged list alone does not show that they have
  // followed. For list B one link is checked and none works.
  ASSERT_TRUE(test::waitUntil([&] { return scope->read(sourceHealthProvider)->at(1).checked == 1; }));
  EXPECT_EQ(*scope->read(sourceHealthProvider), (SourceHealthMap{{1, SourceHealth{1, 12000, 0}}}));
  EXPECT_EQ(scope->read(uncheckedCountProvider), 11999);
  ASSERT_EQ(scope->read(hiddenChannelsProvider)->size(), 1u);
  EXPECT_EQ(scope->read(hiddenChannelsProvider)->front()->name, u"B 5"_qs);
}

}  // namespace
}  // namespace solvane

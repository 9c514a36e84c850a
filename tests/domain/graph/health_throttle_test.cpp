/*
 * Drives the throttle with a fake clock, so intervals of seconds pass without waiting. Health maps
 * are offered at chosen times, and the callback records what is published and when. The first
 * tests follow one row through the interval, the hold while scrolling, a clock set back and
 * closing. The last one checks the list of changed addresses that goes with each publication.
 */
#include "domain/graph/health_throttle.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;

// A list with a single row is enough for the timing tests, where the status alone tells which
// offer was published.
std::vector<HealthRecord> rows(const QString &url, const QString &status) {
  StreamHealthData row;
  row.url = url;
  row.status = status;
  return {std::make_shared<const StreamHealthData>(std::move(row))};
}

struct Published {
  std::chrono::milliseconds at;
  QString status;  // of the one row "a"
};

class HealthThrottleTest : public ::testing::Test {
 protected:
  HealthThrottleTest() {
    // The throttle takes over the clock, so the plain pointer is kept before the move. It stays
    // valid as long as the throttle lives.
    auto c = std::make_unique<FakeClock>();
    clock = c.get();
    throttle = std::make_unique<HealthThrottle>(
        std::move(c), [this] { return scrolling; },
        [this](std::shared_ptr<const HealthPublication> p) {
          published.push_back({clock->elapsed(), p->byUrl->value("a").status});
        });
  }
  void advance(std::chrono::milliseconds d) { clock->advance(d); }
  void offer(const QString &status) {
    throttle->offer(std::make_shared<const std::vector<HealthRecord>>(rows("a", status)));
  }

  FakeClock *clock = nullptr;
  bool scrolling = false;
  std::vector<Published> published;
  // Declared last, so it is destroyed before the fields its callbacks use.
  std::unique_ptr<HealthThrottle> throttle;
};

TEST_F(HealthThrottleTest, FirstMapAtOnceThenTheNewestAtMostEveryInterval) {
  offer("ok");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].at, 0ms);

  advance(1s);
  offer("slow");  // a timer for the remaining 7 s
  EXPECT_EQ(clock->timerDelay(), 7s);
  advance(2s);
  // The timer keeps its due time of 8 s, and only the waiting map is exchanged. The advances add
  // up to 1 + 2 + 4.9 = 7.9 s, still too early, and the last 100 ms reach it.
  offer("dead");  // replaces "slow"
  advance(4900ms);
  EXPECT_EQ(published.size(), 1u);
  advance(100ms);
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[1].at, 8s);
  EXPECT_EQ(published[1].status, "dead");

  // Long after the last publication a map goes out at once.
  advance(20s);
  offer("ok");
  ASSERT_EQ(published.size(), 3u);
  EXPECT_EQ(published[2].at, 28s);
}

TEST_F(HealthThrottleTest, HeldWhileScrollingAndRetriedEvery600Ms) {
  // Even the first map, which otherwise goes out at once, is held back. Its retries fall at 0.6,
  // 1.2 and 1.8 s.
  scrolling = true;
  offer("ok");
  EXPECT_TRUE(published.empty());
  advance(1800ms);  // three retries, all while scrolling
  offer("slow");    // the retry timer is armed: only the pending map changes
  EXPECT_TRUE(published.empty());
  advance(300ms);
  scrolling = false;  // the scroll ends at 2.1 s; the next retry is at 2.4 s
  advance(200ms);
  EXPECT_TRUE(published.empty());
  advance(100ms);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].at, 2400ms);
  EXPECT_EQ(published[0].status, "slow");
}

TEST_F(HealthThrottleTest, AClockSetBackDelaysAPublicationByOneIntervalAtMost) {
  offer("ok");
  // now() lies an hour before the last publication. Waiting until that time plus the interval
  // would take over an hour, so the delay has to be capped at one interval.
  clock->jump(-std::chrono::hours(1));
  advance(1s);
  offer("dead");
  EXPECT_LE(clock->timerDelay(), HealthThrottle::kInterval);
  advance(8s);
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[1].status, "dead");
}

TEST_F(HealthThrottleTest, NothingAfterClose) {
  offer("ok");
  advance(1s);
  offer("slow");
  // Closed with a map waiting and its timer running: neither that map nor one offered later may
  // come out.
  throttle->close();
  advance(10s);
  offer("dead");
  EXPECT_EQ(published.size(), 1u);
}

TEST(HealthThrottleChanges, APublicationListsTheAddressesChangedSinceTheLastOne) {
  // Makes new row objects on each call. Rows read again are therefore equal but not identical, and
  // the throttle has to compare what is in them.
  const auto list = [](std::initializer_list<std::pair<const char *, const char *>> rows) {
    auto out = std::make_shared<std::vector<HealthRecord>>();
    for (const auto &[url, status] : rows) {
      StreamHealthData row;
      row.url = QString::fromLatin1(url);
      row.status = QString::fromLatin1(status);
      out->push_back(std::make_shared<const StreamHealthData>(std::move(row)));
    }
    return std::shared_ptr<const std::vector<HealthRecord>>(std::move(out));
  };
  struct Case {
    const char *name;
    // Offered after the first publication, all before the second.
    std::vector<std::shared_ptr<const std::vector<HealthRecord>>> offers;
    QSet<QString> changed;
  };
  // Changes are counted from the first publication, a and b both "ok", and collected over all
  // offers. In the case of several lists, a differs only in the first of the two steps and is
  // still listed. In the last case c came and went between publications and is listed as well.
  const Case cases[] = {
      {"a changed row", {list({{"a", "ok"}, {"b", "dead"}})}, {"b"}},
      {"the same rows read again", {list({{"a", "ok"}, {"b", "ok"}})}, {}},
      {"a new row", {list({{"a", "ok"}, {"b", "ok"}, {"c", "ok"}})}, {"c"}},
      {"a removed row", {list({{"b", "ok"}})}, {"a"}},
      {"other places, one changed", {list({{"b", "slow"}, {"a", "ok"}})}, {"b"}},
      {"several lists before the publication",
       {list({{"a", "dead"}, {"b", "ok"}}), list({{"a", "dead"}, {"b", "slow"}})},
       {"a", "b"}},
      {"new rows, then moved and one changed",
       {list({{"a", "ok"}, {"b", "ok"}, {"c", "ok"}}), list({{"c", "dead"}, {"a", "ok"}, {"b", "ok"}})},
       {"c"}},
      {"a new row, then rows removed",
       {list({{"a", "ok"}, {"b", "ok"}, {"c", "ok"}}), list({{"b", "ok"}})},
       {"a", "c"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_unique<FakeClock>();
    FakeClock *time = clock.get();
    std::vector<std::shared_ptr<const HealthPublication>> published;
    HealthThrottle throttle(
        std::move(clock), [] { return false; },
        [&](std::shared_ptr<const HealthPublication> p) { published.push_back(std::move(p)); });
    throttle.offer(list({{"a", "ok"}, {"b", "ok"}}));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0]->changes.all);
    for (const auto &rows : c.offers) {
      // With at most two offers one second apart, all of them fall within the 8 s after the first
      // publication and end up in a single second one.
      time->advance(1s);
      throttle.offer(rows);
    }
    time->advance(8s);
    ASSERT_EQ(published.size(), 2u);
    const HealthPublication &second = *published[1];
    EXPECT_FALSE(second.changes.all);
    EXPECT_EQ(second.changes.urls, c.changed);
    const std::weak_ptr<const HealthByUrl> first = published[0]->byUrl;
    // Neither pointer ordering before the other means that both share one owner: the changes are
    // counted from exactly the map published first.
    EXPECT_FALSE(second.changes.since.owner_before(first) || first.owner_before(second.changes.since));
    HealthByUrl last;
    for (const HealthRecord &row : *c.offers.back()) last.insert(row->url, row);
    EXPECT_EQ(*second.byUrl, last);
    // The maps edited after the first publication are not that one.
    HealthByUrl initial;
    // A published map may still be in use by a reader, so it must keep its contents while later
    // offers are worked in.
    const auto firstRows = list({{"a", "ok"}, {"b", "ok"}});
    for (const HealthRecord &row : *firstRows) initial.insert(row->url, row);
    EXPECT_EQ(*published[0]->byUrl, initial);
  }
}

}  // namespace
}  // namespace solvane

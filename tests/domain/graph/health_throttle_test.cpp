#include "domain/graph/health_throttle.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;

std::vector<StreamHealthData> rows(const QString &url, const QString &status) {
  StreamHealthData row;
  row.url = url;
  row.status = status;
  return {row};
}

struct Published {
  std::chrono::milliseconds at;
  QString status;  // of the one row "a"
};

class HealthThrottleTest : public ::testing::Test {
 protected:
  HealthThrottleTest() {
    auto c = std::make_unique<FakeClock>();
    clock = c.get();
    throttle = std::make_unique<HealthThrottle>(
        std::move(c), [this] { return scrolling; },
        [this](std::shared_ptr<const HealthByUrl> map) {
          published.push_back({clock->elapsed(), map->value("a").status});
        });
  }
  void advance(std::chrono::milliseconds d) { clock->advance(d); }
  void offer(const QString &status) { throttle->offer(rows("a", status)); }

  FakeClock *clock = nullptr;
  bool scrolling = false;
  std::vector<Published> published;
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
  throttle->close();
  advance(10s);
  offer("dead");
  EXPECT_EQ(published.size(), 1u);
}

}  // namespace
}  // namespace solvane

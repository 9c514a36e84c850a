/*
 * Checks the guide grid at two levels. The controller tests store programmes in a GuideWorld, fill
 * its channels and then ask for its scope, because the scope takes the channel list on first use;
 * they wait for the controller to leave Loading before they read its rows. The remaining tests
 * call the layout functions directly with a fixed origin. Both levels share one scale: 4 units a
 * minute, so a 24-hour day is 5760 wide.
 */
#include "domain/guide/guide_grid.h"
#include "features/guide/guide_screen_controller.h"
#include "features/guide/guide_world.h"
#include "support/local_zone.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The result is in local time, so the instant it names depends on the zone in force when it is
// called.
QDateTime local(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// The zone is a member, so it is constructed before a test body builds its dates. The daylight
// saving test relies on the Berlin rules.
struct GridFixture : ::testing::Test {
  test::LocalZone zone{"Europe/Berlin"};
};

// Waits until the controller shows something other than the spinner.
void waitLoaded(GuideScreenController &c) {
  ASSERT_TRUE(test::waitUntil([&] { return c.content() != GuideScreenController::Loading; }));
}

TEST_F(GridFixture, RowsFollowTheChannelListAndTheMatchedProgrammes) {
  const QDateTime now = local(2024, 5, 1, 12);
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, const char *>> channels;  // key, tvg-id
    QStringList rows;
  };
  // In the second case the window runs from 1 May 00:00 to 4 May 00:00. The channel quiet does
  // match guide channel two, but that programme on 9 May lies outside.
  const Case cases[] = {
      {"no match at all: empty, even with programmes stored", {{"a", "nothing"}, {"b", "else"}}, {}},
      {"two channels on one guide channel both get rows; one without programmes in the window none",
       {{"a", "one"}, {"quiet", "two"}, {"b", "one"}, {"unmatched", "x"}},
       {"a", "b"}},
  };
  for (const Case &c : cases) {
    test::GuideWorld world(now);
    world.storeGuide({"one", "two"},
                     {test::GuideWorld::programme("one", local(2024, 5, 1, 11), 90, "Noon News"),
                      test::GuideWorld::programme("one", local(2024, 5, 1, 12, 30), 30, "Later"),
                      test::GuideWorld::programme("two", local(2024, 5, 9, 12), 30, "Far off")});
    for (const auto &[key, tvg] : c.channels) {
      world.channels.push_back(test::guideChannel(QString::fromLatin1(key), QString::fromLatin1(tvg)));
    }
    GuideScreenController controller(&world.scope(), nullptr);
    waitLoaded(controller);
    QStringList keys;
    for (const GuideRow &r : controller.rows()) keys.append(r.channel->key);
    EXPECT_EQ(keys, c.rows) << c.what;
    EXPECT_EQ(controller.content(),
              c.rows.isEmpty() ? GuideScreenController::Empty : GuideScreenController::Grid)
        << c.what;
    // With no matched channel there is nothing to ask the database for, so no read may be counted.
    // The checks further down index rows 0 and 1 and must be skipped here.
    if (c.rows.isEmpty()) {
      EXPECT_EQ(controller.readCount(), 0) << c.what;
      continue;
    }
    EXPECT_EQ(controller.rows()[0].programs->size(), 2u) << c.what;
    EXPECT_EQ(controller.rows()[0].programs, controller.rows()[1].programs) << c.what;
    EXPECT_EQ(controller.channels()->rowCount(), 2) << c.what;
  }
}

// The span is the catch-up days plus 3: with 7 of them, 1 May goes back to 24 April and 7 + 3
// gives 10 days.
TEST_F(GridFixture, TheSpanRunsFromMidnightDaysAgoForThreeDaysMore) {
  struct Case {
    int catchupDays;
    QDateTime origin;
    int days;
  };
  const Case cases[] = {{0, local(2024, 5, 1, 0), 3}, {7, local(2024, 4, 24, 0), 10}};
  for (const Case &c : cases) {
    test::GuideWorld world(local(2024, 5, 1, 12), c.catchupDays);
    // Old runs from 23:00 on 23 April to 01:00 on 24 April. It overlaps the 7-day window by one
    // hour and lies wholly before the window without catch-up.
    world.storeGuide({"one"}, {test::GuideWorld::programme("one", local(2024, 4, 23, 23), 120, "Old"),
                               test::GuideWorld::programme("one", local(2024, 5, 1, 11), 90, "Now")});
    world.channels = {test::guideChannel("a", "one")};
    GuideScreenController controller(&world.scope(), nullptr);
    waitLoaded(controller);
    EXPECT_EQ(controller.origin(), c.origin) << c.catchupDays;
    EXPECT_EQ(controller.days(), c.days) << c.catchupDays;
    EXPECT_DOUBLE_EQ(controller.gridWidth(), c.days * 5760.0) << c.catchupDays;
    // The programme that began before the origin is read and starts before the grid's edge.
    const std::size_t expected = c.catchupDays == 7 ? 2 : 1;
    ASSERT_EQ(controller.rows()[0].programs->size(), expected) << c.catchupDays;
    if (expected == 2) {
      // It starts 60 minutes before the origin, which at 4 a minute puts x at -240.
      EXPECT_LT(blockSpan(controller.origin(), controller.rows()[0].programs->front()).x, 0);
    }
  }
}

TEST_F(GridFixture, TheMinuteTickMovesTheNowLineWithoutReadingAndAGuideChangeReads) {
  test::GuideWorld world(local(2024, 5, 1, 12, 29));
  world.storeGuide({"one"}, {test::GuideWorld::programme("one", local(2024, 5, 1, 12), 30, "Running"),
                             test::GuideWorld::programme("one", local(2024, 5, 1, 12, 30), 30, "Next")});
  world.channels = {test::guideChannel("a", "one")};
  GuideScreenController controller(&world.scope(), nullptr);
  waitLoaded(controller);
  const int reads = controller.readCount();
  ASSERT_EQ(reads, 1);
  // The blocks are asked for again on each call, so the flags reflect the clock at that moment and
  // not at the first load.
  auto blockAt = [&](int i) { return controller.blocks(0, 0, controller.gridWidth())[i]; };
  EXPECT_TRUE(blockAt(0).isNow);
  EXPECT_FALSE(blockAt(1).isNow);
  const double x = controller.nowX();

  world.advanceTo(local(2024, 5, 1, 12, 30));
  ASSERT_TRUE(test::waitUntil([&] { return controller.nowX() > x; }));
  EXPECT_DOUBLE_EQ(controller.nowX(), x + 4);
  EXPECT_TRUE(blockAt(0).isPast);
  // At exactly 12:30 the programme that stops then is past and the one that starts then is
  // running: the start belongs to a programme, the stop does not.
  EXPECT_TRUE(blockAt(1).isNow);
  EXPECT_EQ(controller.readCount(), reads);

  world.storeGuide({"one"}, {test::GuideWorld::programme("one", local(2024, 5, 1, 12, 30), 60, "Replaced")});
  ASSERT_TRUE(test::waitUntil([&] { return controller.rows()[0].programs->front().title == "Replaced"; }));
  EXPECT_EQ(controller.readCount(), reads + 1);
}

// With the origin fixed, a block keeps its x over midnight; the new day is added at the right,
// taking the width from 3 * 5760 to 4 * 5760.
TEST_F(GridFixture, TheOriginStaysWhenMidnightPassesAndTheSpanGrowsByADay) {
  test::GuideWorld world(local(2024, 5, 1, 23, 59));
  world.storeGuide({"one"}, {test::GuideWorld::programme("one", local(2024, 5, 1, 23), 120, "Late")});
  world.channels = {test::guideChannel("a", "one")};
  GuideScreenController controller(&world.scope(), nullptr);
  waitLoaded(controller);
  ASSERT_EQ(controller.days(), 3);
  world.advanceTo(local(2024, 5, 2, 0, 0));
  ASSERT_TRUE(test::waitUntil([&] { return controller.days() == 4; }));
  EXPECT_EQ(controller.origin(), local(2024, 5, 1, 0));
  EXPECT_DOUBLE_EQ(controller.gridWidth(), 4 * 5760.0);
  // Only the wider window is read once more.
  ASSERT_TRUE(test::waitUntil([&] { return controller.readCount() == 2; }));
  EXPECT_EQ(controller.content(), GuideScreenController::Grid);
}

TEST_F(GridFixture, BlocksAreAtLeastTwoWideAndOnlyThoseInTheStretchAreGiven) {
  const QDateTime origin = local(2024, 5, 1, 0);
  EpgProgram shortOne;
  shortOne.start = local(2024, 5, 1, 10);
  shortOne.stop = shortOne.start.addSecs(20);
  // 20 seconds would be 1.33 wide at 4 a minute, so the minimum of 2 applies.
  EXPECT_DOUBLE_EQ(blockSpan(origin, shortOne).width, 2.0);
  EpgProgram half = shortOne;
  half.stop = half.start.addSecs(1800);
  EXPECT_DOUBLE_EQ(blockSpan(origin, half).x, 600 * 4.0);
  EXPECT_DOUBLE_EQ(blockSpan(origin, half).width, 120.0);

  // Programme h covers x from h * 240 to (h + 1) * 240. The pairs below are half-open index
  // ranges: hour 9 stops exactly at 2400 and hour 12 starts exactly at 2880, so neither is
  // included.
  std::vector<EpgProgram> day;
  for (int h = 0; h < 24; ++h) {
    EpgProgram p;
    p.start = origin.addSecs(h * 3600);
    p.stop = p.start.addSecs(3600);
    day.push_back(p);
  }
  // 10:00 to 12:00 meets the hours 10 and 11 only.
  EXPECT_EQ(programsIn(origin, day, 2400, 2880), (std::pair<std::size_t, std::size_t>{10, 12}));
  // A stretch beyond the last programme gives {0, 0}, not {24, 24}.
  EXPECT_EQ(programsIn(origin, day, 1e6, 2e6), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST_F(GridFixture, TimeLabelsFollowElapsedTimeAcrossADaylightSavingChange) {
  const QDateTime origin = local(2024, 3, 31, 0);  // clocks go 02:00 -> 03:00
  const auto labels =
      timeLabels(AppLocalizations::forLanguage(Language::en), origin, 3, 0, guideWidth(origin, 3));
  ASSERT_EQ(labels.size(), 3u * 48);
  EXPECT_EQ(labels[0].text, QStringLiteral("Sun 00:00"));
  EXPECT_TRUE(labels[0].bold);
  EXPECT_EQ(labels[3].text, QStringLiteral("01:30"));
  EXPECT_FALSE(labels[3].hour);
  EXPECT_EQ(labels[4].text, QStringLiteral("03:00"));  // two hours after the origin
  EXPECT_TRUE(labels[4].hour);
  // 120 minutes have really passed, though the wall clock says 03:00; the final 4 is the label's
  // offset from that position.
  EXPECT_DOUBLE_EQ(labels[4].x, 120 * 4.0 + 4);
  // The bold labels stand 24 hours after the origin, not at local midnight.
  EXPECT_EQ(labels[48].text, QStringLiteral("Mon 01:00"));
  EXPECT_TRUE(labels[48].bold);
  // Only the labels of the stretch asked for.
  EXPECT_EQ(timeLabels(AppLocalizations::forLanguage(Language::en), origin, 3, 2400, 2880).size(), 4u);
}

TEST_F(GridFixture, TimeRangeJoinsStartAndStopWithAnEnDashAcrossMidnight) {
  EpgProgram p;
  p.start = local(2024, 5, 1, 23, 30);
  p.stop = local(2024, 5, 2, 0, 30);
  EXPECT_EQ(timeRange(Language::en, p), QStringLiteral("23:30\u201300:30"));
  // Hebrew locale data writes the hour without a leading zero.
  EXPECT_EQ(timeRange(Language::he, p), QStringLiteral("23:30\u20130:30"));
}

}  // namespace
}  // namespace solvane

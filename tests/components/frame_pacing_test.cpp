/*
 * Checks, with plain numbers and no window or clock, the time at which a shared drawing round is
 * due.
 */
#include "components/frame_pacing.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(FramePacing, ARoundIsDrawnOnceEveryoneAskedOrTheFastestIsDue) {
  constexpr double kDisplay = 1000.0 / 60;
  struct Case {
    const char *what;
    PaceRound round;
    double drawnAt;
  };
  // With one tile to come, 405 + 36 gives 441. With an interval of 5 the sum is 405, less than one
  // refresh after 400, so 400 + 1000/60 wins. At 900 the due time has passed and the current time
  // is used.
  const Case cases[] = {
      {"the first frame ever, at once", {100, -1, 100, 36, kDisplay, true}, 100},
      {"everyone asked, long after the last frame", {500, 400, 480, 36, kDisplay, true}, 500},
      {"everyone asked, but within a refresh of the last",
       {405, 400, 402, 36, kDisplay, true},
       400 + kDisplay},
      {"one tile still to come: when the fastest is due", {410, 400, 405, 36, kDisplay, false}, 441},
      {"a 50 fps tile paces the round", {410, 400, 405, 18, kDisplay, false}, 423},
      {"never faster than the display", {401, 400, 400, 5, kDisplay, false}, 400 + kDisplay},
      {"a late round is drawn now", {900, 400, 405, 36, kDisplay, false}, 900},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(pacedServeTime(c.round), c.drawnAt);
  }
}

}  // namespace
}  // namespace solvane

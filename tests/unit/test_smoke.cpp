/*
 * Starts the game, then holds the right key for four ticks, moving form1 from 482 to 486 pixels.
 */
#include "tests/unit/sim_fixture.h"

namespace {

using testing_support::GameTest;

TEST_F(GameTest, StartsAndRuns) {
  Start();
  EXPECT_EQ(form1->LeftPx(), 482);
  EXPECT_EQ(form1->form2().LeftPx(), 542);
  EXPECT_EQ(form1->TopPx() + form1->ClientHeightPx(), 728);
  sim.keys.Press(platform::VK_RIGHT);
  Tick(4);
  EXPECT_EQ(form1->LeftPx(), 486);
}

}  // namespace

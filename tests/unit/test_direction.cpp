// The arrow keys read as a keypad-style direction code.

#include <algorithm>
#include <string>
#include <vector>

#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/sim_fixture.h"

namespace {

using platform::VK_DOWN;
using platform::VK_LEFT;
using platform::VK_RIGHT;
using platform::VK_UP;
using testing_support::SimTest;

// The short names keep the tables below readable, and Names turns the same keys back into these
// letters for traces and comparisons.
constexpr int U = VK_UP, D = VK_DOWN, L = VK_LEFT, R = VK_RIGHT;

std::string Names(const std::vector<int>& keys) {
  std::string s;
  // A key outside the four arrows becomes '?', so an unexpected query spoils the string comparison
  // instead of vanishing from it.
  for (int vk : keys) s += vk == U ? 'U' : vk == D ? 'D' : vk == L ? 'L' : vk == R ? 'R' : '?';
  return s;
}

using DirectionTest = SimTest;

TEST_F(DirectionTest, HeldKeysGiveTheirCodeOnEveryCall) {
  struct Row {
    std::vector<int> held;
    int code;
  };
  // The rows cover all sixteen sets of held arrows. Left decides alone whenever it is held, so
  // Down with Left gives 4 and not 1. Down beats Up, and Up gives 8 only by itself.
  const Row rows[] = {
      {{}, 0},     {{R}, 6},       {{L}, 4},       {{L, R}, 4},       {{D}, 2},    {{D, R}, 3},
      {{D, L}, 4}, {{D, L, R}, 4}, {{U}, 8},       {{U, R}, 6},       {{U, L}, 4}, {{U, L, R}, 4},
      {{U, D}, 2}, {{U, D, R}, 3}, {{U, D, L}, 4}, {{U, D, L, R}, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("held " + Names(row.held));
    sim.keys.ReleaseAll();
    for (int vk : {U, D, L, R}) platform::GetAsyncKeyState(vk);  // no press left over
    for (int vk : row.held) sim.keys.Press(vk);
    const auto held = [&](int vk) {
      return std::find(row.held.begin(), row.held.end(), vk) != row.held.end();
    };
    // Up and Down each bring two more readings.
    const std::size_t queries = 8 + (held(U) ? 2 : 0) + (held(D) ? 2 : 0);
    // Repeated calls show that a held key goes on counting after its first reading.
    for (int call = 0; call < 3; ++call) {
      sim.keys.ClearQueries();
      EXPECT_EQ(rgn::RGN_GetDirection(), row.code) << "call " << call;
      EXPECT_EQ(sim.keys.Queries().size(), queries) << "call " << call;
    }
  }
}

TEST_F(DirectionTest, KeysAreQueriedInAFixedOrder) {
  struct Row {
    std::vector<int> held;
    const char* queries;
  };
  // The last four letters of each string are the closing readings. Up held puts "RL" right after
  // the first U, and Down held puts "RL" right after the first D.
  const Row rows[] = {
      {{}, "URDLURDL"},    {{L, R}, "URDLURDL"},           {{U}, "URLRDLURDL"},
      {{D}, "URDRLLURDL"}, {{U, D, L, R}, "URLRDRLLURDL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("held " + Names(row.held));
    sim.keys.ReleaseAll();
    for (int vk : row.held) sim.keys.Press(vk);
    sim.keys.ClearQueries();
    rgn::RGN_GetDirection();
    EXPECT_EQ(Names(sim.keys.Queries()), row.queries);
  }
}

TEST_F(DirectionTest, ATapCountsInOneCallOnly) {
  struct Row {
    std::vector<int> held;
    int tapped;
    int code, next;
  };
  // A tap is used up by the first reading of its key, so the query order decides these codes. With
  // Down held, Right is read before Down, and the later reading finds nothing: 2, not 3. Left is
  // first read after Down, so its tap gives 1.
  const Row rows[] = {
      {{}, U, 8, 0},  {{}, D, 2, 0},  {{}, L, 4, 0},  {{}, R, 6, 0},
      {{U}, R, 9, 8}, {{U}, L, 7, 8}, {{U}, D, 2, 8}, {{D}, L, 1, 2},
      {{D}, R, 2, 2}, {{D}, U, 2, 2}, {{R}, U, 6, 6}, {{R}, D, 3, 6},
      {{R}, L, 4, 6}, {{L}, U, 4, 4}, {{L}, D, 4, 4}, {{L}, R, 4, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("held " + Names(row.held) + ", tapped " + Names({row.tapped}));
    sim.keys.ReleaseAll();
    for (int vk : row.held) sim.keys.Press(vk);
    rgn::RGN_GetDirection();  // the held keys' own presses are read
    sim.keys.Tap(row.tapped);
    EXPECT_EQ(rgn::RGN_GetDirection(), row.code);
    EXPECT_EQ(rgn::RGN_GetDirection(), row.next);
    EXPECT_EQ(rgn::RGN_GetDirection(), row.next);
  }
}

TEST_F(DirectionTest, ATapAfterItsKeysLastReadingIsClearedUnseen) {
  // Nothing held: Up is read first (query 0) and then only in the closing readings.
  sim.keys.before_query = [&](std::size_t n) {
    if (n == 1) sim.keys.Tap(U);
  };
  EXPECT_EQ(rgn::RGN_GetDirection(), 0);
  // Without the hook no new tap arrives, so a code of 8 here would mean the old press had survived
  // the first call.
  sim.keys.before_query = {};
  EXPECT_EQ(rgn::RGN_GetDirection(), 0);
}

}  // namespace

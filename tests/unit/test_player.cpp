#include <algorithm>
#include <memory>
#include <vector>

#include "rgn/builtin_assets.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using platform::RGB;
using platform::VK_DOWN;
using platform::VK_LEFT;
using platform::VK_RIGHT;
using platform::VK_UP;
using testing_support::GameTest;

constexpr int kStand = 2, kPunch = 3, kKick = 4, kStep = 5;
const platform::Color kRed = RGB(255, 0, 0);
const platform::Color kComGrey = RGB(80, 80, 80);

using testing_support::PoseOf;

bool Holds(const std::vector<int>& keys, int vk) {
  return std::find(keys.begin(), keys.end(), vk) != keys.end();
}

class PlayerTest : public GameTest {
 protected:
  void SetUp() override {
    Start();
    start_px_ = form1->LeftPx();
  }

  void Hold(const std::vector<int>& keys) {
    sim.keys.ReleaseAll();
    for (int vk : keys) sim.keys.Press(vk);
  }

  // Holds sets[i] through the i-th coming reading of the direction. With the keys steady
  // within a reading, its length is known: 8 queries, 2 more for each of Up and Down.
  void KeysPerReading(std::vector<std::vector<int>> sets) {
    auto next = std::make_shared<std::size_t>(0);
    auto boundary = std::make_shared<std::size_t>(sim.keys.Queries().size());
    sim.keys.before_query = [this, sets = std::move(sets), next, boundary](std::size_t n) {
      if (n != *boundary || *next >= sets.size()) return;
      const std::vector<int>& keys = sets[(*next)++];
      Hold(keys);
      *boundary += 8 + 2 * Holds(keys, VK_UP) + 2 * Holds(keys, VK_DOWN);
    };
  }

  int Dx() const { return form1->LeftPx() - start_px_; }

  int start_px_ = 0;
};

struct Frame {
  float action;
  int dx;
  int pose;
};

// Holding a step key walks one pixel a tick, the step pose and the standing pose taking turns;
// the range mark stays above the player, off the screen too.
TEST_F(PlayerTest, HeldStepKeyWalksOnePixelPerTick) {
  struct Row {
    int vk;
    int start_px;
    std::vector<Frame> frames;
  };
  const std::vector<Row> rows = {
      {VK_RIGHT, 500, {{1, 1, kStep}, {0, 2, kStand}, {1, 3, kStep}, {0, 4, kStand}}},
      {VK_LEFT, 1, {{2, -1, kStep}, {0, -2, kStand}, {2, -3, kStep}, {0, -4, kStand}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.vk);
    form1->Move(static_cast<float>(row.start_px * platform::TwipsPerPixelX()), form1->Top());
    start_px_ = row.start_px;
    Hold({row.vk});
    for (std::size_t t = 0; t < row.frames.size(); ++t) {
      SCOPED_TRACE(t);
      form1->TickPlayer();
      EXPECT_EQ(state().PlayerAction, row.frames[t].action);
      EXPECT_EQ(Dx(), row.frames[t].dx);
      EXPECT_EQ(PoseOf(*form1), row.frames[t].pose);
      EXPECT_EQ(form1->form3().LeftPx(), form1->LeftPx());
    }
    sim.keys.ReleaseAll();
    state().PlayerAction = 0;
  }
}

// A key seen in one tick only: a step takes its second pixel in the next tick, a blow runs
// its frames and returns to standing, and the keys are read again after that.
TEST_F(PlayerTest, OneTickPressTimelines) {
  struct Row {
    int vk;
    std::vector<Frame> frames;  // the last frame is the idle tick after the action
  };
  const std::vector<Row> rows = {
      {VK_RIGHT, {{1, 1, kStep}, {0, 2, kStand}, {0, 2, kStand}}},
      {VK_LEFT, {{2, -1, kStep}, {0, -2, kStand}, {0, -2, kStand}}},
      {VK_UP, {{6, 0, kPunch}, {0, 0, kStand}, {0, 0, kStand}}},
      {VK_DOWN, {{4, 0, kKick}, {5, 0, kKick}, {6, 0, kKick}, {0, 0, kStand}, {0, 0, kStand}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.vk);
    start_px_ = form1->LeftPx();
    sim.keys.Press(row.vk);
    for (std::size_t t = 0; t < row.frames.size(); ++t) {
      SCOPED_TRACE(t);
      sim.keys.ClearQueries();
      form1->TickPlayer();
      if (t == 0) sim.keys.Release(row.vk);
      EXPECT_EQ(state().PlayerAction, row.frames[t].action);
      EXPECT_EQ(Dx(), row.frames[t].dx);
      EXPECT_EQ(PoseOf(*form1), row.frames[t].pose);
    }
    // The keys were read again in the last tick.
    EXPECT_EQ(sim.keys.Queries().size(), 32u);
    EXPECT_EQ(state().ComHurt, 0);
  }
}

// What an idle tick starts, for held keys and for taps (pressed and released before the tick).
// A tap is reported only by the first reading, which is the Right test.
TEST_F(PlayerTest, IdleTickStartsByDirection) {
  struct Row {
    std::vector<int> held;
    int tapped;  // 0: none
    float action;
    int dx;
    int pose;
  };
  const std::vector<Row> rows = {
      {{}, 0, 0, 0, kStand},
      {{VK_RIGHT}, 0, 1, 1, kStep},
      {{VK_LEFT}, 0, 2, -1, kStep},
      {{VK_UP}, 0, 6, 0, kPunch},
      {{VK_DOWN}, 0, 4, 0, kKick},
      {{VK_UP, VK_RIGHT}, 0, 1, 1, kStep},
      {{VK_UP, VK_DOWN}, 0, 4, 0, kKick},
      {{VK_DOWN, VK_RIGHT}, 0, 0, 0, kStand},
      {{VK_LEFT, VK_RIGHT}, 0, 2, -1, kStep},
      {{VK_LEFT, VK_UP}, 0, 2, -1, kStep},
      {{VK_LEFT, VK_DOWN, VK_UP, VK_RIGHT}, 0, 2, -1, kStep},
      {{}, VK_RIGHT, 1, 1, kStep},
      {{}, VK_LEFT, 0, 0, kStand},
      {{}, VK_UP, 0, 0, kStand},
      {{}, VK_DOWN, 0, 0, kStand},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(i);
    form1->StartBout();
    start_px_ = form1->LeftPx();
    state().PlayerAction = 0;
    Hold(row.held);
    if (row.tapped != 0) sim.keys.Tap(row.tapped);
    form1->TickPlayer();
    EXPECT_EQ(state().PlayerAction, row.action);
    EXPECT_EQ(Dx(), row.dx);
    EXPECT_EQ(PoseOf(*form1), row.pose);
    sim.keys.ReleaseAll();
  }
}

// A blow lands only at its start and only while the range mark shows; a landing blow
// overwrites whatever the COM's hurt stage held.
TEST_F(PlayerTest, BlowLandsWhileRangeMarkShows) {
  struct Row {
    int vk;
    bool mark;
    float hurt_before;
    float hurt_after;
    platform::Color com_colour;
  };
  const std::vector<Row> rows = {
      {VK_UP, true, 0, 2, kRed},        {VK_DOWN, true, 0, 1, kRed},
      {VK_UP, true, 3, 2, kRed},        {VK_DOWN, true, 2, 1, kRed},
      {VK_UP, false, 0, 0, kComGrey},   {VK_DOWN, false, 0, 0, kComGrey},
      {VK_DOWN, false, 3, 3, kComGrey},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(i);
    form1->form2().SetBackColor(kComGrey);
    form1->form3().SetVisible(row.mark);
    state().PlayerAction = 0;
    state().ComHurt = row.hurt_before;
    Hold({row.vk});
    form1->TickPlayer();
    EXPECT_EQ(state().ComHurt, row.hurt_after);
    EXPECT_EQ(form1->form2().BackColor(), row.com_colour);
    EXPECT_EQ(PoseOf(*form1), row.vk == VK_UP ? kPunch : kKick);
  }
}

// Held Up gives one punch: the pose stays while Up is held, no later frame lands even with the
// COM come into reach, and a new punch starts only after a tick that saw Up released.
TEST_F(PlayerTest, HeldUpGivesOnePunch) {
  Hold({VK_UP});
  form1->TickPlayer();
  EXPECT_EQ(state().PlayerAction, 6);
  form1->form3().Show();
  for (int t = 0; t < 3; ++t) {
    form1->TickPlayer();
    EXPECT_EQ(state().PlayerAction, 7);
    EXPECT_EQ(PoseOf(*form1), kPunch);
  }
  EXPECT_EQ(state().ComHurt, 0);

  sim.keys.ReleaseAll();
  form1->TickPlayer();
  EXPECT_EQ(state().PlayerAction, 0);
  EXPECT_EQ(PoseOf(*form1), kStand);

  Hold({VK_UP});
  form1->TickPlayer();
  EXPECT_EQ(state().PlayerAction, 6);
  EXPECT_EQ(state().ComHurt, 2);
}

// At the end of a blow, Up, Down or both keep the pose; with Left or Right they read as 4, 6
// or 3, end the hold, and the next tick starts what those keys start.
TEST_F(PlayerTest, ReleaseCheckAtTheEndOfABlow) {
  struct Row {
    std::vector<int> keys;
    bool holds;
    float next_action;  // after the following tick with the same keys
    int next_dx;
  };
  const std::vector<Row> rows = {
      {{VK_UP}, true, 7, 0},
      {{VK_DOWN}, true, 7, 0},
      {{VK_UP, VK_DOWN}, true, 7, 0},
      {{VK_UP, VK_RIGHT}, false, 1, 1},
      {{VK_UP, VK_LEFT}, false, 2, -1},
      {{VK_DOWN, VK_RIGHT}, false, 0, 0},
      {{VK_DOWN, VK_LEFT}, false, 2, -1},
      {{}, false, 0, 0},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(i);
    state().PlayerAction = 0;
    Hold({VK_UP});
    form1->TickPlayer();
    ASSERT_EQ(state().PlayerAction, 6);

    Hold(row.keys);
    start_px_ = form1->LeftPx();
    form1->TickPlayer();
    EXPECT_EQ(state().PlayerAction, row.holds ? 7 : 0);
    EXPECT_EQ(PoseOf(*form1), row.holds ? kPunch : kStand);
    EXPECT_EQ(Dx(), 0);

    form1->TickPlayer();
    EXPECT_EQ(state().PlayerAction, row.next_action);
    EXPECT_EQ(Dx(), row.next_dx);
  }
}

// The release check holds on Up in its first reading or Down in its second, not the other way.
TEST_F(PlayerTest, ReleaseCheckReadsUpThenDown) {
  struct Row {
    std::vector<int> first, second;
    bool holds;
  };
  const std::vector<Row> rows = {
      {{VK_UP}, {}, true},    {{}, {VK_DOWN}, true}, {{VK_UP}, {VK_DOWN}, true},
      {{VK_DOWN}, {}, false}, {{}, {VK_UP}, false},  {{VK_DOWN}, {VK_UP}, false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(i);
    state().PlayerAction = 6;
    sim.keys.ClearQueries();
    KeysPerReading({row.first, row.second});
    form1->TickPlayer();
    sim.keys.before_query = nullptr;
    sim.keys.ReleaseAll();
    EXPECT_EQ(state().PlayerAction, row.holds ? 7 : 0);
  }
}

// The direction is read four times in an idle tick, twice in a tick that ends at 7 (both
// readings always made), and not otherwise.
TEST_F(PlayerTest, DirectionReadingsPerTick) {
  struct Row {
    float entry;
    std::vector<int> keys;
    std::size_t queries;
  };
  const std::vector<Row> rows = {
      {0, {}, 32}, {1, {}, 0},  {2, {}, 0},  {3, {}, 0},       {4, {}, 0},
      {5, {}, 0},  {6, {}, 16}, {7, {}, 16}, {7, {VK_UP}, 20}, {7, {VK_DOWN}, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    state().PlayerAction = row.entry;
    Hold(row.keys);
    sim.keys.ClearQueries();
    form1->TickPlayer();
    EXPECT_EQ(sim.keys.Queries().size(), row.queries);
  }
}

// Keys that change between the four readings of one tick: each test acts on its own reading,
// in the order Right, Left, Up, Down; the last sets the action, each landing blow the hurt stage.
TEST_F(PlayerTest, KeysChangingWithinATick) {
  struct Row {
    std::vector<std::vector<int>> readings;
    float action;
    int dx;
    int pose;
    float com_hurt;
  };
  const std::vector<Row> rows = {
      {{{}, {}, {VK_UP}, {VK_DOWN}}, 4, 0, kKick, 1},
      {{{VK_RIGHT}, {VK_LEFT}, {}, {}}, 2, 0, kStep, 0},
      {{{VK_RIGHT}, {}, {VK_UP}, {}}, 6, 1, kPunch, 2},
      {{{VK_RIGHT}, {VK_LEFT}, {VK_UP}, {VK_DOWN}}, 4, 0, kKick, 1},
      {{{VK_UP}, {}, {}, {VK_DOWN}}, 4, 0, kKick, 1},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(i);
    form1->StartBout();
    form1->form3().Show();
    start_px_ = form1->LeftPx();
    state().PlayerAction = 0;
    sim.keys.ClearQueries();
    KeysPerReading(row.readings);
    form1->TickPlayer();
    sim.keys.before_query = nullptr;
    EXPECT_EQ(state().PlayerAction, row.action);
    EXPECT_EQ(Dx(), row.dx);
    EXPECT_EQ(PoseOf(*form1), row.pose);
    EXPECT_EQ(state().ComHurt, row.com_hurt);
    EXPECT_EQ(form1->form3().LeftPx(), form1->LeftPx());
    sim.keys.ReleaseAll();
  }
}

// A step under way when a bout ends takes its second pixel in the first tick of the next one.
TEST_F(PlayerTest, StepCarriesIntoTheNextBout) {
  Hold({VK_RIGHT});
  Tick();
  sim.keys.ReleaseAll();
  ASSERT_EQ(state().PlayerAction, 1);
  form1->StartBout();
  ASSERT_EQ(form1->LeftPx(), start_px_);
  Tick();
  EXPECT_EQ(form1->LeftPx(), start_px_ + 1);
  EXPECT_EQ(state().PlayerAction, 0);
  EXPECT_EQ(PoseOf(*form1), kStand);
  EXPECT_EQ(form1->form3().LeftPx(), form1->LeftPx());
}

}  // namespace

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

constexpr int kStand = 8, kPunch = 9, kKick = 10, kStep = 11;
const platform::Color kRed = RGB(255, 0, 0);
const platform::Color kBlack = RGB(0, 0, 0);
const platform::Color kGrey = RGB(80, 80, 80);

using testing_support::PoseOf;

// Draw sizes of the first draw by level; the second draw has 4 at levels 0 and 1, 2 at level 2.
constexpr int kFirstDraw[] = {5, 6, 8};

// A draw that floors to r of n, and would round (or ceil) to r + 1.
double Pick(int r, int n) {
  return (r + 0.75) / n;
}

class ComTest : public GameTest {
 protected:
  void SetUp() override { Start(); }

  // The coming draws, counted as they are taken.
  void Script(std::vector<double> draws) {
    script_ = std::move(draws);
    taken_ = 0;
    platform::SetRandomSource([this] {
      if (taken_ >= script_.size()) {
        ADD_FAILURE() << "more random draws than scripted";
        return 0.5;
      }
      return script_[taken_++];
    });
  }
  std::size_t Taken() const { return taken_; }

  // Puts the COM where the player's right edge overlaps it by `px` pixels.
  void PlaceCom(int px) {
    const int left_px = form1->LeftPx() + form1->ClientWidthPx() - px;
    form1->form2().Move(static_cast<float>(left_px * platform::TwipsPerPixelX()),
                        form1->form2().Top());
    com_start_px_ = left_px;
  }
  int Overlap() const { return form1->LeftPx() + form1->ClientWidthPx() - form1->form2().LeftPx(); }
  int ComDx() const { return form1->form2().LeftPx() - com_start_px_; }
  void ExpectMarkFollows() { EXPECT_EQ(form1->form4().LeftPx(), form1->form2().LeftPx() + 6); }

  int com_start_px_ = 0;
  std::vector<double> script_;
  std::size_t taken_ = 0;
};

// Outside the band of 14 to 26 pixels of overlap the COM walks in or backs off without a draw;
// inside it, at both ends, it decides.
TEST_F(ComTest, CloseBandEdges) {
  struct Row {
    int overlap;
    float action;
    int dx;
    int pose;
    std::size_t draws;
  };
  const std::vector<Row> rows = {
      {-28, 1, -1, kStep, 0}, {13, 1, -1, kStep, 0}, {14, 0, 0, kStand, 2},
      {26, 0, 0, kStand, 2},  {27, 2, 1, kStep, 0},  {60, 2, 1, kStep, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.overlap);
    form1->StartBout();
    PlaceCom(row.overlap);
    state().ComAction = 0;
    form1->form4().SetVisible(row.draws == 0);
    // A decision of none that shows the warning mark.
    Script({Pick(4, 5), Pick(3, 4)});
    form1->TickCom();
    EXPECT_EQ(state().ComAction, row.action);
    EXPECT_EQ(ComDx(), row.dx);
    EXPECT_EQ(PoseOf(form1->form2()), row.pose);
    EXPECT_EQ(Taken(), row.draws);
    EXPECT_EQ(form1->form4().Visible(), row.draws != 0);
    ExpectMarkFollows();
  }
}

struct Frame {
  float action;
  int dx;
  int pose;
};

// Walking in and backing off take two pixels over two ticks with the step pose for one, and
// the COM measures again in the third tick.
TEST_F(ComTest, WalkInAndBackOffTimelines) {
  struct Row {
    int overlap;
    std::vector<Frame> frames;
  };
  const std::vector<Row> rows = {
      {10, {{1, -1, kStep}, {0, -2, kStand}, {1, -3, kStep}, {0, -4, kStand}}},
      {30, {{2, 1, kStep}, {0, 2, kStand}, {2, 3, kStep}, {0, 4, kStand}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.overlap);
    PlaceCom(row.overlap);
    form1->form4().Show();
    Script({});
    for (std::size_t t = 0; t < row.frames.size(); ++t) {
      SCOPED_TRACE(t);
      form1->TickCom();
      EXPECT_EQ(state().ComAction, row.frames[t].action);
      EXPECT_EQ(ComDx(), row.frames[t].dx);
      EXPECT_EQ(PoseOf(form1->form2()), row.frames[t].pose);
      EXPECT_FALSE(form1->form4().Visible());
      ExpectMarkFollows();
    }
  }
}

// A player walking away is followed at the same speed; one walking in pushes the COM along.
// Neither is held to the screen.
TEST_F(ComTest, FollowsAndIsPushedByThePlayer) {
  struct Row {
    int vk;
    int player_px;
    int overlap;
    int steady_overlap;  // after every tick
    int dx;              // per tick
  };
  const std::vector<Row> rows = {
      {VK_LEFT, 4, 14, 14, -1},
      {VK_RIGHT, 1024 - 36, 26, 26, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.vk);
    state().PlayerAction = 0;
    state().ComAction = 0;
    form1->Move(static_cast<float>(row.player_px * platform::TwipsPerPixelX()), form1->Top());
    PlaceCom(row.overlap);
    Script({});
    sim.keys.Press(row.vk);
    for (int t = 1; t <= 10; ++t) {
      SCOPED_TRACE(t);
      Tick();
      EXPECT_EQ(Overlap(), row.steady_overlap);
      EXPECT_EQ(ComDx(), t * row.dx);
      ExpectMarkFollows();
    }
    sim.keys.ReleaseAll();
  }
}

// Every outcome of both draws at every level, and the fold into none while the COM is hurt:
// then the second draw is not made, but the warning mark still shows.
TEST_F(ComTest, ChoicesByDraw) {
  enum Choice { kIn, kBack, kPunchChoice, kKickChoice, kNone };
  struct Row {
    int level;
    int r;
    int s;  // -1: no second draw
    float com_hurt;
    Choice choice;
  };
  const std::vector<Row> rows = {
      {0, 0, -1, 0, kIn},         {0, 1, -1, 0, kBack},      {0, 2, 0, 0, kPunchChoice},
      {0, 3, 1, 0, kKickChoice},  {0, 4, 2, 0, kNone},       {0, 2, 3, 0, kNone},
      {1, 0, -1, 0, kIn},         {1, 1, -1, 0, kBack},      {1, 2, -1, 0, kBack},
      {1, 3, 0, 0, kPunchChoice}, {1, 4, 1, 0, kKickChoice}, {1, 5, 2, 0, kNone},
      {1, 5, 3, 0, kNone},        {2, 0, -1, 0, kBack},      {2, 1, -1, 0, kBack},
      {2, 2, 0, 0, kPunchChoice}, {2, 7, 1, 0, kKickChoice}, {2, 5, 0, 0, kPunchChoice},
      {2, 4, 1, 0, kKickChoice},  {0, 0, -1, 2, kIn},        {1, 2, -1, 1, kBack},
      {0, 3, -1, 1, kNone},       {1, 4, -1, 2, kNone},      {2, 7, -1, 3, kNone},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(i);
    form1->StartBout();
    PlaceCom(20);
    form1->form3().Show();
    state().ComAction = 0;
    state().ComHurt = row.com_hurt;
    state().PlayerHurt = 0;
    form1->SetBackColor(kBlack);
    const bool steps = row.choice == kIn || row.choice == kBack;
    form1->form4().SetVisible(steps);
    std::vector<double> draws = {Pick(row.r, kFirstDraw[row.level])};
    if (row.s >= 0) draws.push_back(Pick(row.s, row.level == 2 ? 2 : 4));
    Script(draws);

    form1->ChooseComAction(static_cast<float>(row.level));

    EXPECT_EQ(Taken(), draws.size());
    EXPECT_EQ(form1->form4().Visible(), !steps);
    EXPECT_EQ(state().ComLevel, 0) << "the level is only read";
    const struct {
      float action;
      int dx;
      int pose;
      float player_hurt;
    } want[] = {{1, -1, kStep, 0},
                {2, 1, kStep, 0},
                {5, 0, kPunch, 2},
                {3, 0, kKick, 1},
                {0, 0, kStand, 0}};
    const auto& w = want[row.choice];
    EXPECT_EQ(state().ComAction, w.action);
    EXPECT_EQ(ComDx(), w.dx);
    EXPECT_EQ(PoseOf(form1->form2()), w.pose);
    EXPECT_EQ(state().PlayerHurt, w.player_hurt);
    EXPECT_EQ(form1->BackColor(), w.player_hurt != 0 ? kRed : kBlack);
  }
}

// From the decision on, tick by tick: a step's second pixel, the blow's frames with the mark up
// throughout, the finished blow back to standing in the tick it reaches 7, then a new decision.
TEST_F(ComTest, ChoiceTimelines) {
  struct Row {
    int level;
    std::vector<double> draws;
    std::vector<Frame> frames;  // the last tick makes the next decision
    bool mark;
  };
  // The next decision is taken at level 0, where it can come to none and leave things be.
  const std::vector<double> none = {Pick(4, 5), Pick(3, 4)};
  auto then_none = [&](std::vector<double> d) {
    d.insert(d.end(), none.begin(), none.end());
    return d;
  };
  const std::vector<Row> rows = {
      {0, then_none({Pick(0, 5)}), {{1, -1, kStep}, {0, -2, kStand}, {0, -2, kStand}}, false},
      {1, then_none({Pick(2, 6)}), {{2, 1, kStep}, {0, 2, kStand}, {0, 2, kStand}}, false},
      {2,
       then_none({Pick(3, 8), Pick(0, 2)}),
       {{6, 0, kPunch}, {0, 0, kStand}, {0, 0, kStand}},
       true},
      {2,
       then_none({Pick(6, 8), Pick(1, 2)}),
       {{4, 0, kKick}, {5, 0, kKick}, {6, 0, kKick}, {0, 0, kStand}, {0, 0, kStand}},
       true},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(i);
    form1->StartBout();
    PlaceCom(20);
    state().ComAction = 0;
    state().ComLevel = static_cast<float>(row.level);
    form1->form4().SetVisible(!row.mark);
    Script(row.draws);
    for (std::size_t t = 0; t < row.frames.size(); ++t) {
      SCOPED_TRACE(t);
      if (t + 1 == row.frames.size()) state().ComLevel = 0;
      sim.keys.ClearQueries();
      form1->TickCom();
      EXPECT_EQ(state().ComAction, row.frames[t].action);
      EXPECT_EQ(ComDx(), row.frames[t].dx);
      EXPECT_EQ(PoseOf(form1->form2()), row.frames[t].pose);
      if (t + 1 < row.frames.size()) {
        EXPECT_EQ(form1->form4().Visible(), row.mark);
      }
      ExpectMarkFollows();
      // The COM reads the keys only for the blow it throws.
      if (t > 0) {
        EXPECT_TRUE(sim.keys.Queries().empty());
      }
    }
    EXPECT_EQ(Taken(), row.draws.size());
    EXPECT_TRUE(form1->form4().Visible());
  }
}

// The guard: a blow lands while the range mark shows unless the player holds Left, alone or
// with other keys. The mark and the keys are both read, whatever the other gives.
TEST_F(ComTest, GuardTest) {
  struct Row {
    std::vector<int> keys;
    bool mark;
    bool lands;
    std::size_t queries;
  };
  const std::vector<Row> rows = {
      {{}, true, true, 8},
      {{VK_RIGHT}, true, true, 8},
      {{VK_UP}, true, true, 10},
      {{VK_DOWN}, true, true, 10},
      {{VK_UP, VK_DOWN, VK_RIGHT}, true, true, 12},
      {{VK_LEFT}, true, false, 8},
      {{VK_LEFT, VK_UP}, true, false, 10},
      {{VK_LEFT, VK_DOWN, VK_RIGHT}, true, false, 10},
      {{VK_LEFT, VK_UP, VK_DOWN, VK_RIGHT}, true, false, 12},
      {{}, false, false, 8},
      {{VK_LEFT}, false, false, 8},
  };
  for (const bool punch : {true, false}) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(::testing::Message() << (punch ? "punch " : "kick ") << i);
      PlaceCom(20);
      form1->form3().SetVisible(row.mark);
      form1->SetBackColor(kBlack);
      state().ComAction = 0;
      state().PlayerHurt = 3;
      sim.keys.ReleaseAll();
      for (int vk : row.keys) sim.keys.Press(vk);
      Script({Pick(2, 8), Pick(punch ? 0 : 1, 2)});
      sim.keys.ClearQueries();
      form1->ChooseComAction(2);
      EXPECT_EQ(sim.keys.Queries().size(), row.queries);
      EXPECT_EQ(state().PlayerHurt, row.lands ? (punch ? 2 : 1) : 3);
      EXPECT_EQ(form1->BackColor(), row.lands ? kRed : kBlack);
    }
  }
}

// Each side's flash and hurt stage run on their own: a COM kick still counting when the player's
// punch lands leaves both windows red and both stages set, and the judge resolves both.
TEST_F(ComTest, BothFightersHurtAtOnce) {
  PlaceCom(22);
  Script({Pick(4, 5), Pick(3, 4)});
  Tick();
  ASSERT_TRUE(form1->form3().Visible());

  Script({Pick(2, 5), Pick(1, 4)});
  Tick();
  ASSERT_EQ(state().PlayerHurt, 2);
  EXPECT_EQ(form1->BackColor(), kRed);

  Script({});
  sim.keys.Press(VK_UP);
  Tick();
  sim.keys.ReleaseAll();
  EXPECT_EQ(form1->BackColor(), kRed);
  EXPECT_EQ(form1->form2().BackColor(), kRed);
  EXPECT_EQ(state().PlayerHurt, 3);
  EXPECT_EQ(state().ComHurt, 3);

  Tick();
  EXPECT_EQ(form1->BackColor(), kBlack);
  EXPECT_EQ(form1->form2().BackColor(), kGrey);
  EXPECT_EQ(state().PlayerHurt, 0);
  EXPECT_EQ(state().ComHurt, 0);
  EXPECT_EQ(state().PlayerDamage, 2);
  EXPECT_EQ(state().ComDamage, 1);
}

// A hurt COM winds up but throws nothing, in the very tick the player's blow lands.
TEST_F(ComTest, ComThrowsNothingInTheTickItIsHit) {
  PlaceCom(22);
  form1->form3().Show();
  sim.keys.Press(VK_DOWN);
  form1->TickPlayer();
  ASSERT_EQ(state().ComHurt, 1);
  Script({Pick(2, 5)});
  form1->TickCom();
  EXPECT_EQ(Taken(), 1u);
  EXPECT_EQ(state().ComAction, 0);
  EXPECT_TRUE(form1->form4().Visible());
  EXPECT_EQ(state().PlayerHurt, 0);
  EXPECT_EQ(form1->BackColor(), kBlack);
}

// A step under way when a bout ends takes its second pixel in the first tick of the next one.
TEST_F(ComTest, StepCarriesIntoTheNextBout) {
  PlaceCom(30);
  Script({});
  form1->TickCom();
  ASSERT_EQ(state().ComAction, 2);
  form1->StartBout();
  const int start_px = form1->form2().LeftPx();
  Tick();
  EXPECT_EQ(form1->form2().LeftPx(), start_px + 1);
  EXPECT_EQ(state().ComAction, 0);
  EXPECT_EQ(PoseOf(form1->form2()), kStand);
  ExpectMarkFollows();
}

// Over many decisions with the real generator the choices come with the chances of the table;
// while the COM is hurt, punch and kick fold into none. 40,000 decisions give a standard error
// under 0.0025, so the 0.01 tolerance tells every row of the table from every other.
TEST_F(ComTest, ChancesOfEachChoice) {
  struct Row {
    int level;
    bool hurt;
    double in, back, punch, kick, none, mark;
  };
  const std::vector<Row> rows = {
      {0, false, 1. / 5, 1. / 5, 3. / 20, 3. / 20, 3. / 10, 3. / 5},
      {1, false, 1. / 6, 1. / 3, 1. / 8, 1. / 8, 1. / 4, 1. / 2},
      {2, false, 0, 1. / 4, 3. / 8, 3. / 8, 0, 3. / 4},
      {0, true, 1. / 5, 1. / 5, 0, 0, 3. / 5, 3. / 5},
      {1, true, 1. / 6, 1. / 3, 0, 0, 1. / 2, 1. / 2},
      {2, true, 0, 1. / 4, 0, 0, 3. / 4, 3. / 4},
  };
  constexpr int kDecisions = 40000;
  constexpr double kTolerance = 0.01;
  platform::SetRandomSource({});
  platform::SeedRandom(20240501);
  PlaceCom(20);
  const float com_left = form1->form2().Left();
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "level " << row.level << (row.hurt ? " hurt" : ""));
    int in = 0, back = 0, punch = 0, kick = 0, none = 0, mark = 0;
    for (int i = 0; i < kDecisions; ++i) {
      state().ComAction = 0;
      state().ComHurt = row.hurt ? 2 : 0;
      form1->form2().SetLeft(com_left);
      form1->form4().Hide();
      form1->ChooseComAction(static_cast<float>(row.level));
      const float a = state().ComAction;
      in += a == 1;
      back += a == 2;
      punch += a == 5;
      kick += a == 3;
      none += a == 0;
      mark += form1->form4().Visible();
    }
    sim.keys.ClearQueries();
    const double n = kDecisions;
    EXPECT_NEAR(in / n, row.in, kTolerance);
    EXPECT_NEAR(back / n, row.back, kTolerance);
    EXPECT_NEAR(punch / n, row.punch, kTolerance);
    EXPECT_NEAR(kick / n, row.kick, kTolerance);
    EXPECT_NEAR(none / n, row.none, kTolerance);
    EXPECT_NEAR(mark / n, row.mark, kTolerance);
    EXPECT_EQ(in + back + punch + kick + none, kDecisions);
  }
}

}  // namespace

// Random play for a long time: keys, message-box answers and menu choices drawn at random,
// and after every tick the invariants that no sequence of play may break.
//   GOROTTA_SOAK_TICKS=1000000 runs the long soak; 100000 ticks by default.

#include <cstdlib>
#include <random>
#include <string>

#include "platform/win32_api.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/sim_fixture.h"

namespace {

using platform::MsgBoxResult;
using testing_support::GameTest;

long SoakTicks() {
  const char* text = std::getenv("GOROTTA_SOAK_TICKS");
  const long ticks = text ? std::strtol(text, nullptr, 10) : 0;
  return ticks > 0 ? ticks : 100'000;
}

class SoakTest : public GameTest {
 protected:
  // A new copy of the game, as after the last one ended.
  void Restart() {
    form1.reset();
    rgn::mod_RGN_Proc::ResetForTests();
    sim.message_answers.clear();
    sim.menu_choices.clear();
    sim.keys.ReleaseAll();
    Start();
  }

  // A pixel of the player's figure, for a mouse press.
  bool FigurePixel(int* x, int* y) {
    for (*y = 0; *y < form1->ClientHeightPx(); ++*y) {
      for (*x = 0; *x < form1->ClientWidthPx(); ++*x) {
        if (form1->InsideOutline(*x, *y)) return true;
      }
    }
    return false;
  }

  std::mt19937 rng{20261220};
  int Draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // Mostly a player who walks into range and strikes there; otherwise any key goes down, up or
  // is tapped (shorter than a tick), so that bouts are lost and won.
  void PlayKeys() {
    if (Draw(10) < 7) {
      sim.keys.ReleaseAll();
      if (form1->form3().Visible()) {
        sim.keys.Press(Draw(2) == 0 ? platform::VK_UP : platform::VK_DOWN);
      } else {
        sim.keys.Press(form1->Left() < form1->form2().Left() ? platform::VK_RIGHT
                                                             : platform::VK_LEFT);
      }
      return;
    }
    constexpr int kKeys[] = {platform::VK_LEFT, platform::VK_RIGHT, platform::VK_UP,
                             platform::VK_DOWN};
    const int key = kKeys[Draw(4)];
    switch (Draw(4)) {
      case 0:
        sim.keys.Press(key);
        break;
      case 1:
        sim.keys.Release(key);
        break;
      case 2:
        sim.keys.Tap(key);
        break;
      default:
        break;
    }
  }
};

TEST_F(SoakTest, RandomPlayKeepsEveryInvariant) {
  std::mt19937 game_rng(7);
  platform::SetRandomSource([&] { return std::uniform_real_distribution<double>(0, 1)(game_rng); });
  Start();
  const std::size_t live = platform::LiveRegionHandles();
  const long ticks = SoakTicks();
  const char* const kChoices[] = {"hi", "mver", "mend", ""};
  double best = 0;
  int restarts = 0, wins = 0, won = 0;
  for (long tick = 0; tick < ticks; ++tick) {
    PlayKeys();
    // Now and then a message box is answered otherwise than with its default button, and a
    // menu is opened on the player.
    if (Draw(500) == 0) sim.message_answers.push_back({MsgBoxResult::No, Draw(2000)});
    int x, y;
    if (Draw(300) == 0 && FigurePixel(&x, &y)) {
      sim.menu_choices.push_back(kChoices[Draw(4)]);
      sim.PressMouse(*form1, Draw(2) == 0 ? 2 : 1, x, y);
    }
    try {
      Tick();
    } catch (const platform::sim::ProcessEnded& end) {
      ASSERT_EQ(end.status, 0);
      ++restarts;
      Restart();
      continue;
    }
    for (const auto& m : sim.messages) won += m.text.starts_with("プレーヤーの勝ち");
    sim.messages.clear();

    const game::MatchState& s = state();
    ASSERT_EQ(platform::LiveRegionHandles(), live) << "a region handle leaked at tick " << tick;
    ASSERT_EQ(form1->Top() + form1->Height(), rgn::RGN_GroundY()) << "tick " << tick;
    ASSERT_EQ(form1->form2().Top() + form1->form2().Height(), rgn::RGN_GroundY())
        << "tick " << tick;
    ASSERT_TRUE(s.PlayerDamage >= 0 && s.PlayerDamage <= 10) << s.PlayerDamage;
    ASSERT_TRUE(s.ComDamage >= 0 && s.ComDamage <= 10) << s.ComDamage;
    const double stored = platform::Val(rgn::RGN_ReadIni("Data", "HISCORE"));
    ASSERT_GE(stored, best) << "the stored best fell at tick " << tick;
    if (stored > best) ++wins;
    best = stored;
  }
  // The play was varied enough to mean something.
  EXPECT_GT(restarts, 0);
  EXPECT_GT(wins, 0);
  RecordProperty("restarts", restarts);
  RecordProperty("new_bests", wins);
  RecordProperty("bouts_won", won);
  RecordProperty("best", std::to_string(best));
}

}  // namespace

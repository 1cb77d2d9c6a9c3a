#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "rgn/builtin_assets.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using platform::MsgBoxResult;
using platform::MsgBoxStyle;
using platform::RGB;
namespace fs = std::filesystem;

constexpr platform::Color kRed = RGB(255, 0, 0);
constexpr platform::Color kBlack = RGB(0, 0, 0);
constexpr platform::Color kGrey = RGB(80, 80, 80);
constexpr int kPlayerGaugeColumn = 12;  // mid ▼ on Form1
constexpr int kComGaugeColumn = 18;     // mid ▼ on Form2

using testing_support::kNewLineBreak;
using testing_support::Put;
using testing_support::Slurp;

bool Shows(const platform::Form& window, int index) {
  return window.WindowRegion() == testing_support::PictureOutline(index);
}

// The ▼ rows 1 to 16 of a gauge as the user sees them: r red, g green, ? anything else.
std::string GaugeRows(const platform::Form& window, int column) {
  std::string rows;
  for (int y = 1; y <= 16; ++y) {
    const platform::Color c = window.PixelAt(column, y);
    rows += c == kRed ? 'r' : (c == RGB(80, 255, 80) ? 'g' : '?');
  }
  return rows;
}

std::string Gauge(float damage) {
  const int red = std::min(16, static_cast<int>(2 * damage));
  return std::string(red, 'r') + std::string(16 - red, 'g');
}

struct Place {
  int dx, dy;
  int64_t at_ms;
  bool operator==(const Place&) const = default;
};

class JudgeTest : public testing_support::StrictGameTest {
 protected:
  game::Form2& com() { return form1->form2(); }

  // Places the COM so that its window overlaps the player's by `px` pixels.
  void SetOverlap(int px) {
    com().SetLeft(form1->Left() + form1->Width() -
                  static_cast<float>(px * platform::TwipsPerPixelX()));
  }

  // One tick in which the COM goes down.
  void KnockOutCom() {
    state().ComDamage = 9;
    state().ComHurt = 3;
    Tick();
  }
  // One tick in which the player goes down; the replay question is answered `answer`.
  void KnockOutPlayer(MsgBoxResult answer = MsgBoxResult::Yes) {
    sim.message_answers = {{MsgBoxResult::Ok}, {answer}};
    state().PlayerDamage = 9;
    state().PlayerHurt = 3;
    Tick();
  }

  // Runs the judge as the tick does, with the timer off, and returns where `loser` stood,
  // relative to its place before, each time the judge let events run. The flight waits 50 ms a
  // step, so a posted event sees the first step and a 50 ms probe timer every later one;
  // `at_message` runs when the first message box is up, which must be answered after 1 ms.
  std::vector<Place> JudgeLoggingFlight(const platform::Form& loser,
                                        std::function<void()> at_message) {
    const int x0 = loser.LeftPx(), y0 = loser.TopPx();
    std::vector<Place> log;
    auto note = [&] { log.push_back({loser.LeftPx() - x0, loser.TopPx() - y0, sim.Now()}); };
    platform::Timer probe(50, [&] {
      if (log.size() < 21) return note();
      probe.SetEnabled(false);
      at_message();
    });
    sim.Post([&] {
      note();
      probe.SetEnabled(true);
    });
    form1->Timer1.SetEnabled(false);
    form1->TickJudge();
    form1->Timer1.SetEnabled(true);
    return log;
  }

  std::string IniText() { return Slurp(IniPath()); }
};

TEST_F(JudgeTest, RangeMarkShowsWhileTheOverlapIs21To24Pixels) {
  Start();
  form1->SetLeft(static_cast<float>(300 * platform::TwipsPerPixelX()));
  for (auto [overlap, shown] : {std::pair{20, false}, {21, true}, {24, true}, {25, false}}) {
    form1->form3().SetVisible(!shown);
    SetOverlap(overlap);
    form1->TickJudge();
    EXPECT_EQ(form1->form3().Visible(), shown) << "overlap " << overlap;
  }
}

TEST_F(JudgeTest, KickCountsTwoPointsAndKnocksOutOnTheThirdTick) {
  struct Case {
    const char* name;
    std::function<void()> blow;  // lands a kick in the coming tick
    float game::MatchState::*damage;
    float game::MatchState::*stage;
    std::string result;
  };
  const Case cases[] = {
      {"player kicks the COM",
       [&] {
         sim.keys.Press(platform::VK_DOWN);  // held through the blow, read only at its start
         ScriptDraws({0.5, 0.5, 0.5});  // the COM winds up thrice and, being hurt, throws nothing
       },
       &game::MatchState::ComDamage, &game::MatchState::ComHurt, "プレーヤーの勝ち！ 1人抜き"},
      {"COM kicks the player",
       [&] {
         ScriptDraws({0.5, 0.3});
       },  // winds up, then kicks
       &game::MatchState::PlayerDamage, &game::MatchState::PlayerHurt, "COMの勝ち！"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOverlap(22);
    form1->form3().Show();
    state().*c.damage = 7;
    c.blow();

    Tick();
    EXPECT_EQ(state().*c.damage, 8);
    EXPECT_EQ(state().*c.stage, 2);
    Tick();
    EXPECT_EQ(state().*c.damage, 9);
    EXPECT_EQ(state().*c.stage, 3);
    EXPECT_TRUE(sim.messages.empty()) << "down before the hit resolved";
    Tick();
    ASSERT_FALSE(sim.messages.empty());
    EXPECT_EQ(sim.messages[0].text, c.result);
    sim.messages.clear();
    sim.keys.ReleaseAll();
    ScriptDraws({});
  }
}

TEST_F(JudgeTest, EightPointsStandAndTheNextResolvedHitKnocksOut) {
  Start();
  state().ComDamage = 7;
  state().ComHurt = 2;
  Tick(2);
  EXPECT_EQ(state().ComDamage, 8);
  EXPECT_EQ(state().ComHurt, 0);
  EXPECT_EQ(GaugeRows(com(), kComGaugeColumn), Gauge(8));
  EXPECT_FALSE(Shows(com(), 12)) << "the COM fell";
  EXPECT_EQ(state().WinStreak, 0);
  EXPECT_TRUE(sim.messages.empty());

  state().ComHurt = 2;
  Tick(2);
  ASSERT_EQ(sim.messages.size(), 1u);
  EXPECT_EQ(state().WinStreak, 1);
}

TEST_F(JudgeTest, ResolvedHitRestoresTheColourAndPaintsTheGauge) {
  struct Case {
    bool com;
    float damage;
  };
  Start();
  for (const Case& c : {Case{true, 3}, Case{true, 8}, Case{false, 0}, Case{false, 5}}) {
    SCOPED_TRACE(testing::Message() << (c.com ? "COM " : "player ") << c.damage);
    platform::Form& victim = c.com ? static_cast<platform::Form&>(com()) : *form1;
    float& damage = c.com ? state().ComDamage : state().PlayerDamage;
    float& stage = c.com ? state().ComHurt : state().PlayerHurt;
    victim.SetBackColor(kRed);
    damage = c.damage;
    stage = 3;
    form1->TickJudge();
    EXPECT_EQ(victim.BackColor(), c.com ? kGrey : kBlack);
    EXPECT_EQ(stage, 0);
    EXPECT_EQ(damage, c.damage);
    EXPECT_EQ(GaugeRows(victim, c.com ? kComGaugeColumn : kPlayerGaugeColumn), Gauge(c.damage));
  }
}

TEST_F(JudgeTest, OtherStagesLeaveDamageColourAndGaugeAlone) {
  Start();
  for (float v : {0.0f, 4.0f, 0.5f, -1.0f}) {
    SCOPED_TRACE(v);
    com().SetBackColor(kRed);
    form1->SetBackColor(kRed);
    state().ComDamage = state().PlayerDamage = 4;
    state().ComHurt = state().PlayerHurt = v;
    const std::string com_gauge = GaugeRows(com(), kComGaugeColumn);
    const std::string player_gauge = GaugeRows(*form1, kPlayerGaugeColumn);
    form1->TickJudge();
    EXPECT_EQ(state().ComDamage, 4);
    EXPECT_EQ(state().PlayerDamage, 4);
    EXPECT_EQ(state().ComHurt, v);
    EXPECT_EQ(state().PlayerHurt, v);
    EXPECT_EQ(com().BackColor(), kRed);
    EXPECT_EQ(form1->BackColor(), kRed);
    EXPECT_EQ(GaugeRows(com(), kComGaugeColumn), com_gauge);
    EXPECT_EQ(GaugeRows(*form1, kPlayerGaugeColumn), player_gauge);
  }
}

TEST_F(JudgeTest, KnockOutFlightAndTheWinnersPose) {
  struct Case {
    bool com_loses;
    int knocked_down, win_pose;
    int away;  // px sideways per step
  };
  Start();
  for (const Case& c : {Case{true, 12, 7, +2}, Case{false, 6, 13, -2}}) {
    SCOPED_TRACE(c.com_loses ? "COM down" : "player down");
    platform::Form& loser = c.com_loses ? static_cast<platform::Form&>(com()) : *form1;
    platform::Form& winner = c.com_loses ? *form1 : static_cast<platform::Form&>(com());
    platform::PictureBox& winner_gauge = c.com_loses ? form1->Picture1 : com().Picture1;
    form1->form3().Show();
    form1->form4().Show();
    winner.SetBackColor(kRed);
    if (c.com_loses) {
      state().ComDamage = 9;
      state().ComHurt = 3;
    } else {
      state().PlayerDamage = 9;
      state().PlayerHurt = 3;
    }
    sim.message_answers = {{MsgBoxResult::Ok, 1}};
    const int events_before = sim.events_runs;
    bool looked = false;
    const std::vector<Place> log = JudgeLoggingFlight(loser, [&] {
      looked = true;
      EXPECT_TRUE(Shows(loser, c.knocked_down));
      EXPECT_TRUE(Shows(winner, c.win_pose));
      EXPECT_FALSE(winner_gauge.Visible());
      EXPECT_FALSE(form1->form3().Visible());
      EXPECT_FALSE(form1->form4().Visible());
      EXPECT_EQ(form1->BackColor(), kBlack);
      EXPECT_EQ(com().BackColor(), kGrey);
    });
    EXPECT_TRUE(looked);

    ASSERT_EQ(log.size(), 21u);
    std::vector<Place> want;
    int dy = 0;
    for (int step = 0, v = -5; step <= 20; ++step, ++v) {
      dy += v;
      want.push_back({c.away * (step + 1), dy, log[0].at_ms + int64_t{50} * step});
    }
    EXPECT_EQ(log, want);
    EXPECT_EQ(log[4].dy, -15);
    EXPECT_EQ(log[20].dy, 105);
    EXPECT_EQ(log[20].dx, c.away * 21);
    EXPECT_EQ(sim.events_runs - events_before, 21);
    ASSERT_FALSE(sim.messages.empty());
    EXPECT_EQ(sim.messages[0].at_ms - log[0].at_ms, 21 * 50);
    sim.messages.clear();
  }
}

TEST_F(JudgeTest, WinCountsTheStreakHealsAndRaisesTheLevel) {
  struct Case {
    float streak, damage;  // before the win
    float level, healed;
  };
  const Case cases[] = {{0, 2, 0, 0}, {1, 8, 1, 5}, {2, 3, 1, 0},
                        {3, 0, 2, 0}, {4, 6, 2, 3}, {5, 9, 2, 6}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "streak " << c.streak << " damage " << c.damage);
    state().WinStreak = c.streak;
    state().PlayerDamage = c.damage;
    sim.messages.clear();
    KnockOutCom();

    ASSERT_EQ(sim.messages.size(), 1u);
    EXPECT_EQ(sim.messages[0].text,
              "プレーヤーの勝ち！ " + std::to_string(static_cast<int>(c.streak) + 1) + "人抜き");
    EXPECT_EQ(sim.messages[0].caption, "Gorotta");
    EXPECT_EQ(sim.messages[0].style, MsgBoxStyle::OkOnly);
    EXPECT_EQ(state().WinStreak, c.streak + 1);
    EXPECT_EQ(state().ComLevel, c.level);
    EXPECT_EQ(state().PlayerDamage, c.healed);
    EXPECT_EQ(state().ComDamage, 0);
    EXPECT_EQ(form1->LeftPx(), 482);
    EXPECT_EQ(com().LeftPx(), 542);
    EXPECT_TRUE(form1->Picture1.Visible());
    EXPECT_TRUE(Shows(*form1, 2));
    EXPECT_EQ(GaugeRows(*form1, kPlayerGaugeColumn), Gauge(c.healed));
    EXPECT_EQ(GaugeRows(com(), kComGaugeColumn), Gauge(0));
  }
}

TEST_F(JudgeTest, ComDownDropsThePlayersPendingHit) {
  Start();
  // Stage 3: both go down in one tick; stage 1: a kick landed on the player in that tick.
  for (float stage : {3.0f, 1.0f}) {
    SCOPED_TRACE(stage);
    sim.messages.clear();
    state().ComDamage = state().PlayerDamage = 9;
    state().ComHurt = 3;
    state().PlayerHurt = stage;
    Tick();
    Tick(3);
    ASSERT_EQ(sim.messages.size(), 1u);
    EXPECT_EQ(sim.messages[0].text.rfind("プレーヤーの勝ち！", 0), 0u) << sim.messages[0].text;
    EXPECT_EQ(state().PlayerDamage, 6);
    EXPECT_EQ(state().PlayerHurt, 0);
    EXPECT_EQ(form1->LeftPx(), 482) << "the player flew";
  }
}

TEST_F(JudgeTest, DefeatAsksToPlayAgainAndYesStartsANewRun) {
  struct Case {
    float streak;
    std::string question;
  };
  Start();
  for (const Case& c : {Case{0, "一回も勝てないとは情けない。もう一度挑戦しますか？"},
                        Case{2, "今回は 2人抜きでした。もう一度挑戦しますか？"}}) {
    SCOPED_TRACE(c.streak);
    sim.messages.clear();
    state().WinStreak = c.streak;
    state().ComLevel = 1;
    com().SetLeft(com().Left() - 300);
    KnockOutPlayer(MsgBoxResult::Yes);

    ASSERT_EQ(sim.messages.size(), 2u);
    EXPECT_EQ(sim.messages[0].text, "COMの勝ち！");
    EXPECT_EQ(sim.messages[0].style, MsgBoxStyle::OkOnly);
    EXPECT_EQ(sim.messages[1].text, c.question);
    EXPECT_EQ(sim.messages[1].style, MsgBoxStyle::YesNo);
    for (const auto& m : sim.messages) EXPECT_EQ(m.caption, "Gorotta");

    EXPECT_EQ(form1->LeftPx(), 482);
    EXPECT_EQ(form1->TopPx() + form1->ClientHeightPx(), 728);
    EXPECT_EQ(com().LeftPx(), 542);
    EXPECT_EQ(com().TopPx() + com().ClientHeightPx(), 728);
    EXPECT_TRUE(Shows(com(), 8));
    EXPECT_TRUE(com().Picture1.Visible());
    EXPECT_EQ(GaugeRows(*form1, kPlayerGaugeColumn), Gauge(0));
    EXPECT_EQ(state().PlayerDamage, 0);
    EXPECT_EQ(state().WinStreak, 0);
    EXPECT_EQ(state().ComLevel, 0);
    EXPECT_TRUE(sim.TimerArmed(form1->Timer1)) << "the game stopped";
  }
}

TEST_F(JudgeTest, NoEndsTheProgram) {
  Start();
  ExpectQuit([&] { KnockOutPlayer(MsgBoxResult::No); });
  EXPECT_FALSE(sim.TimerArmed(form1->Timer1));
}

TEST_F(JudgeTest, EqualStreakIsNotWrittenAHigherOneIsWrittenAsDigits) {
  Put(IniPath(), "[Data]\nHISCORE=2\n");
  Start();
  ASSERT_EQ(state().HighScore, 2);
  state().WinStreak = 1;
  KnockOutCom();
  EXPECT_EQ(writes, 0) << "streak 2 equals the best";
  KnockOutCom();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(IniText(), "[Data]\nHISCORE=3\n");
}

TEST_F(JudgeTest, StoredBestIsNeverLowered) {
  Start();
  state().WinStreak = 2;
  KnockOutCom();
  ASSERT_EQ(IniText(),
            std::string("[Data]").append(kNewLineBreak).append("HISCORE=3").append(kNewLineBreak));
  KnockOutPlayer(MsgBoxResult::Yes);

  // A new run beats the start-up value 0 at once, but not the 3 this process stored, even with
  // the file lowered meanwhile (an older copy of the game).
  Put(IniPath(), "[Data]\nHISCORE=1\n");
  KnockOutCom();
  KnockOutCom();
  KnockOutCom();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(IniText(), "[Data]\nHISCORE=1\n");
  KnockOutCom();
  EXPECT_EQ(IniText(), "[Data]\nHISCORE=4\n");

  // Another copy of the game stored 6 meanwhile.
  Put(IniPath(), "[Data]\nHISCORE=6\n");
  KnockOutCom();
  KnockOutCom();
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(IniText(), "[Data]\nHISCORE=6\n");
  KnockOutCom();
  EXPECT_EQ(IniText(), "[Data]\nHISCORE=7\n");
}

// A streak that can be stored nowhere shows no box: the game goes on, and stderr says it once.
TEST_F(JudgeTest, FailedWriteShowsNothingAndTheGameGoesOn) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  // Permission bits do not bind root; folders and files in each other's places stop anyone.
  const Case cases[] = {
      {"folder removed", [&] { fs::remove_all(dir.path()); }},
      {"a folder in the file's place",
       [&] {
         fs::remove(IniPath());
         fs::create_directory(IniPath());
       }},
  };
  Start();
  Put(config.path() + "/gorotta", "a file where the XDG folder would be");
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    sim.messages.clear();
    KnockOutCom();
    const float unstored = state().WinStreak;
    ASSERT_EQ(sim.messages.size(), 1u);
    EXPECT_EQ(com().LeftPx(), 542);
    Tick();
    EXPECT_EQ(state().BannerTicks, 1) << "no tick after the failed write";

    // The streak did not reach the file, so the same streak is written once the file can be.
    fs::remove_all(dir.path());
    fs::create_directory(dir.path());
    KnockOutPlayer(MsgBoxResult::Yes);
    while (state().WinStreak < unstored) KnockOutCom();
    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), platform::CStr(unstored));
  }
  // One line naming the file and the system's word for the cause.
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string lead = "gorotta: cannot store the best streak in " + XdgIniPath() + ": ";
  EXPECT_TRUE(said.starts_with(lead) && said.ends_with("\n") && said.size() > lead.size() + 1 &&
              said.find('\n') == said.size() - 1)
      << said;
#ifndef _WIN32
  // The folder that could not be made is named.
  EXPECT_EQ(said, lead + config.path() + "/gorotta: Not a directory\n");
#endif
}

}  // namespace

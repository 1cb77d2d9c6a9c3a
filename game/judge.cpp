#include "game/fighter.h"
#include "game/form1.h"
#include "platform/runtime.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/settings.h"

namespace game {

using platform::RGB;
using rgn::RGN_PixelsToTwipsX;
using rgn::RGN_PixelsToTwipsY;
using rgn::RGN_Show;

namespace {

const platform::Color kRed = RGB(255, 0, 0);

// The knock-out flight: up 15 pixels, then down 120, drifting 2 pixels a step away from the
// winner; events run between the steps.
void Fly(platform::Form& loser, float direction) {
  float v = -5;
  for (int step = 0; step <= 20; ++step) {
    loser.SetTop(loser.Top() + RGN_PixelsToTwipsY(v));
    loser.SetLeft(loser.Left() + direction * Sideways(2));
    v += 1;
    rgn::RGN_Wait(50);
  }
}

void PaintDamage(platform::PictureBox& gauge, float damage) {
  gauge.FillBox(0, 0, RGN_PixelsToTwipsX(20), RGN_PixelsToTwipsX(damage * 2), kRed);
}

// Moves the hurt stage on and charges the damage; once every point is counted, the fighter
// gets its colour back and its gauge is repainted. True when that hit knocks it out.
bool JudgeHurt(const Fighter& f) {
  if (f.hurt == hurt::kKickLanded) {
    f.damage += 1;
    f.hurt = hurt::kPunchLanded;
  } else if (f.hurt == hurt::kPunchLanded) {
    f.damage += 1;
    f.hurt = hurt::kCounted;
  } else if (f.hurt == hurt::kCounted) {
    f.window.SetBackColor(f.colour);
    f.hurt = hurt::kNone;
    PaintDamage(f.gauge, f.damage);
    return f.damage > 8;
  }
  return false;
}

// What both knock-outs play first: the loser falls and flies off, the winner loses its gauge
// and takes its win pose, and both get their own colours back.
void PlayKnockOut(Form1& game, const Fighter& loser, const Fighter& winner) {
  game.form3().Hide();
  game.form4().Hide();
  RGN_Show(loser.poses.down, loser.window, false);
  Fly(loser.window, -loser.toward);
  winner.gauge.SetVisible(false);
  RGN_Show(winner.poses.wins, winner.window, false);
  for (const Fighter& f : {Player(game), Com(game)}) f.window.SetBackColor(f.colour);
}

}  // namespace

void Form1::TickJudge() {
  const double right_edge = static_cast<double>(Left()) + Width();
  const double near = right_edge - RGN_PixelsToTwipsX(20);
  const double far = right_edge - RGN_PixelsToTwipsX(24);
  form3().SetVisible(near > form2().Left() && far <= form2().Left());

  // The COM's block first: the next bout that a COM knock-out starts drops the player's hit.
  if (JudgeHurt(Com(*this))) KnockOutCom();
  if (JudgeHurt(Player(*this))) KnockOutPlayer();
}

void Form1::KnockOutCom() {
  MatchState& s = State;
  PlayKnockOut(*this, Com(*this), Player(*this));
  s.WinStreak += 1;
  platform::MsgBox("プレーヤーの勝ち！" + platform::Str(s.WinStreak) + "人抜き");
  StoreBestStreak();
  s.PlayerDamage -= 3;
  if (s.PlayerDamage < 0) s.PlayerDamage = 0;
  StartBout();
  const auto level = static_cast<long long>(platform::RoundHalfEven(s.WinStreak)) / 2;
  s.ComLevel = static_cast<float>(level > 2 ? 2 : level);
}

void Form1::StoreBestStreak() {
  const double streak = State.WinStreak;
  if (!(streak > State.HighScore) || !(streak > best_stored_)) return;
  // Another copy of the game may have stored a better streak meanwhile.
  const bool stored = rgn::settings::StoreIf(
      "Data", "HISCORE", platform::CStr(streak),
      [streak](std::string_view old) { return streak > platform::Val(old); });
  if (!stored) return;
  best_stored_ = streak;
  menu().hi->Caption = platform::Str(streak) + "人抜き";
}

void Form1::KnockOutPlayer() {
  MatchState& s = State;
  PlayKnockOut(*this, Player(*this), Com(*this));
  platform::MsgBox("COMの勝ち！");
  const std::string question =
      s.WinStreak > 0
          ? "今回は" + platform::Str(s.WinStreak) + "人抜きでした。もう一度挑戦しますか？"
          : std::string("一回も勝てないとは情けない。もう一度挑戦しますか？");
  if (platform::MsgBox(question, platform::MsgBoxStyle::YesNo) == platform::MsgBoxResult::Yes) {
    // Twice looks like a slip; the second one repaints the gauge with the damage cleared.
    StartBout();
    s.ComLevel = 0;
    s.WinStreak = 0;
    s.PlayerDamage = 0;
    StartBout();
    return;
  }
  Unload();
  platform::EndProcess(0);
}

}  // namespace game

#include "game/form1.h"
#include "platform/runtime.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using platform::RGB;
using rgn::RGN_PixelsToTwipsX;
using rgn::RGN_PixelsToTwipsY;
using rgn::RGN_Show;

namespace {

const platform::Color kRed = RGB(255, 0, 0);
const platform::Color kBlack = RGB(0, 0, 0);
const platform::Color kGrey = RGB(80, 80, 80);

// The knock-out flight: up 15 pixels, then down 120, drifting 2 pixels a step away from the
// winner; events run between the steps.
void Fly(platform::Form& loser, float direction) {
  float v = -5;
  for (int step = 0; step <= 20; ++step) {
    loser.SetTop(loser.Top() + RGN_PixelsToTwipsY(v));
    loser.SetLeft(loser.Left() + direction * RGN_PixelsToTwipsY(2));
    v += 1;
    rgn::RGN_Wait(50);
  }
}

void PaintDamage(platform::PictureBox& gauge, float damage) {
  gauge.FillBox(0, 0, RGN_PixelsToTwipsX(20), RGN_PixelsToTwipsX(damage * 2), kRed);
}

}  // namespace

void Form1::TickJudge() {
  MatchState& s = State;

  const double right_edge = static_cast<double>(Left()) + Width();
  const double near = right_edge - RGN_PixelsToTwipsX(20);
  const double far = right_edge - RGN_PixelsToTwipsX(24);
  form3().SetVisible(near > form2().Left() && far <= form2().Left());

  if (s.ComHurt == 1) {
    s.ComDamage += 1;
    s.ComHurt = 2;
  } else if (s.ComHurt == 2) {
    s.ComDamage += 1;
    s.ComHurt = 3;
  } else if (s.ComHurt == 3) {
    form2().SetBackColor(kGrey);
    s.ComHurt = 0;
    PaintDamage(form2().Picture1, s.ComDamage);
    if (s.ComDamage > 8) KnockOutCom();
  }

  if (s.PlayerHurt == 1) {
    s.PlayerDamage += 1;
    s.PlayerHurt = 2;
  } else if (s.PlayerHurt == 2) {
    s.PlayerDamage += 1;
    s.PlayerHurt = 3;
  } else if (s.PlayerHurt == 3) {
    SetBackColor(kBlack);
    s.PlayerHurt = 0;
    PaintDamage(Picture1, s.PlayerDamage);
    if (s.PlayerDamage > 8) KnockOutPlayer();
  }
}

void Form1::KnockOutCom() {
  MatchState& s = State;
  form3().Hide();
  form4().Hide();
  RGN_Show(12, form2(), false);
  Fly(form2(), +1);
  Picture1.SetVisible(false);
  RGN_Show(7, *this, false);
  SetBackColor(kBlack);
  form2().SetBackColor(kGrey);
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
  const bool stored =
      rgn::RGN_StoreIniIf("Data", "HISCORE", platform::CStr(streak),
                          [streak](std::string_view old) { return streak > platform::Val(old); });
  if (!stored) return;
  best_stored_ = streak;
  menu().hi->Caption = platform::Str(streak) + "人抜き";
}

void Form1::KnockOutPlayer() {
  MatchState& s = State;
  form3().Hide();
  form4().Hide();
  RGN_Show(6, *this, false);
  Fly(*this, -1);
  form2().Picture1.SetVisible(false);
  RGN_Show(13, form2(), false);
  SetBackColor(kBlack);
  form2().SetBackColor(kGrey);
  platform::MsgBox("COMの勝ち！");
  const std::string question =
      s.WinStreak > 0
          ? "今回は" + platform::Str(s.WinStreak) + "人抜きでした。もう一度挑戦しますか？"
          : std::string("一回も勝てないとは情けない。もう一度挑戦しますか？");
  if (platform::MsgBox(question, platform::MsgBoxStyle::YesNo) == platform::MsgBoxResult::Yes) {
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

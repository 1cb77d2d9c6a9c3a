#include <algorithm>

#include "game/form1.h"
#include "platform/runtime.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using rgn::RGN_PixelsToTwipsX;
using rgn::RGN_Show;

namespace {

constexpr int kStand = 8, kPunch = 9, kKick = 10, kStep = 11;

enum class ComChoice { None, StepIn, StepBack, Punch, Kick };

// A whole number from 0 to n - 1.
int Draw(int n) {
  return std::min(n - 1, static_cast<int>(n * platform::Rnd()));
}

}  // namespace

void Form1::TickCom() {
  MatchState& s = State;
  Form2& com = form2();
  const float pixel = rgn::RGN_PixelsToTwipsY(1);
  const float entry = s.ComAction;

  if (entry == 0) {
    const float right_edge = Left() + Width();
    if (static_cast<float>(right_edge - RGN_PixelsToTwipsX(14)) < com.Left()) {
      com.SetLeft(com.Left() - pixel);
      s.ComAction = 1;
      RGN_Show(kStep, com, false);
      form4().Hide();
    } else if (static_cast<float>(right_edge - RGN_PixelsToTwipsX(26)) > com.Left()) {
      com.SetLeft(com.Left() + pixel);
      s.ComAction = 2;
      RGN_Show(kStep, com, false);
      form4().Hide();
    } else {
      ChooseComAction(s.ComLevel);
    }
  } else if (entry == 1) {
    com.SetLeft(com.Left() - pixel);
    s.ComAction = 0;
    RGN_Show(kStand, com, false);
  } else if (entry == 2) {
    com.SetLeft(com.Left() + pixel);
    s.ComAction = 0;
    RGN_Show(kStand, com, false);
  }

  if (s.ComAction >= 3 && s.ComAction <= 6) s.ComAction += 1;
  // The COM never holds a finished blow.
  if (s.ComAction == 7) {
    RGN_Show(kStand, com, false);
    s.ComAction = 0;
  }

  form4().SetLeft(com.Left() + RGN_PixelsToTwipsX(6));
}

void Form1::ChooseComAction(float level) {
  MatchState& s = State;
  Form2& com = form2();
  ComChoice choice = ComChoice::None;
  bool wind_up = false;

  if (level == 0) {
    const int r = Draw(5);
    choice = r == 0 ? ComChoice::StepIn : (r == 1 ? ComChoice::StepBack : ComChoice::None);
    wind_up = r >= 2;
  } else if (level == 1) {
    const int r = Draw(6);
    choice = r == 0 ? ComChoice::StepIn : (r <= 2 ? ComChoice::StepBack : ComChoice::None);
    wind_up = r >= 3;
  } else if (level == 2) {
    const int r = Draw(8);
    choice = r <= 1 ? ComChoice::StepBack : ComChoice::None;
    wind_up = r >= 2;
  }

  if (wind_up) {
    form4().Show();
    // A hurt COM winds up but throws nothing.
    if (s.ComHurt == 0) {
      const int blow = Draw(level == 2 ? 2 : 4);
      if (blow == 0) choice = ComChoice::Punch;
      if (blow == 1) choice = ComChoice::Kick;
    }
  }

  switch (choice) {
    case ComChoice::StepIn:
      com.SetLeft(com.Left() - rgn::RGN_PixelsToTwipsY(1));
      s.ComAction = 1;
      RGN_Show(kStep, com, false);
      form4().Hide();
      break;
    case ComChoice::StepBack:
      com.SetLeft(com.Left() + rgn::RGN_PixelsToTwipsY(1));
      s.ComAction = 2;
      RGN_Show(kStep, com, false);
      form4().Hide();
      break;
    case ComChoice::Punch:
      RGN_Show(kPunch, com, false);
      s.ComAction = 5;
      if (ComBlowLands()) {
        SetBackColor(platform::RGB(255, 0, 0));
        s.PlayerHurt = 2;
      }
      break;
    case ComChoice::Kick:
      RGN_Show(kKick, com, false);
      s.ComAction = 3;
      if (ComBlowLands()) {
        SetBackColor(platform::RGB(255, 0, 0));
        s.PlayerHurt = 1;
      }
      break;
    case ComChoice::None:
      break;
  }
}

bool Form1::ComBlowLands() {
  // Both are always read: the reading also clears a pending key report.
  const bool in_reach = form3().Visible();
  const bool guarded = rgn::RGN_GetDirection() == 4;
  return in_reach && !guarded;
}

}  // namespace game

#include <algorithm>

#include "game/form1.h"
#include "game/pictures.h"
#include "platform/runtime.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using rgn::RGN_PixelsToTwipsX;
using rgn::RGN_Show;

namespace {

enum class ComChoice { None, StepIn, StepBack, Punch, Kick };

// A whole number from 0 to n - 1.
int Draw(int n) {
  return std::min(n - 1, static_cast<int>(n * platform::Rnd()));
}

struct ComDraw {
  ComChoice choice = ComChoice::None;
  // The COM shows its warning mark and may throw a blow.
  bool wind_up = false;
};

// The first draw of each level: a step in, a step back, or a wind-up.
ComDraw DrawForLevel(float level) {
  if (level == 0) {
    const int r = Draw(5);
    return {r == 0 ? ComChoice::StepIn : (r == 1 ? ComChoice::StepBack : ComChoice::None), r >= 2};
  }
  if (level == 1) {
    const int r = Draw(6);
    return {r == 0 ? ComChoice::StepIn : (r <= 2 ? ComChoice::StepBack : ComChoice::None), r >= 3};
  }
  if (level == 2) {
    const int r = Draw(8);
    return {r <= 1 ? ComChoice::StepBack : ComChoice::None, r >= 2};
  }
  return {};
}

}  // namespace

void Form1::StartComStep(float due) {
  Form2& com = form2();
  const float direction = due == action::kStepInDue ? -1 : +1;
  // A sideways step by the vertical factor looks like a slip; the two differ only on odd screens.
  com.SetLeft(com.Left() + direction * rgn::RGN_PixelsToTwipsY(1));
  State.ComAction = due;
  RGN_Show(picture::kComStep, com, false);
  form4().Hide();
}

void Form1::TickCom() {
  MatchState& s = State;
  Form2& com = form2();
  const float pixel = rgn::RGN_PixelsToTwipsY(1);
  const float entry = s.ComAction;

  if (entry == action::kReady) {
    const float right_edge = Left() + Width();
    if (static_cast<float>(right_edge - RGN_PixelsToTwipsX(14)) < com.Left()) {
      StartComStep(action::kStepInDue);
    } else if (static_cast<float>(right_edge - RGN_PixelsToTwipsX(26)) > com.Left()) {
      StartComStep(action::kStepBackDue);
    } else {
      ChooseComAction(s.ComLevel);
    }
  } else if (entry == action::kStepInDue) {
    com.SetLeft(com.Left() - pixel);
    s.ComAction = action::kReady;
    RGN_Show(picture::kComStand, com, false);
  } else if (entry == action::kStepBackDue) {
    com.SetLeft(com.Left() + pixel);
    s.ComAction = action::kReady;
    RGN_Show(picture::kComStand, com, false);
  }

  if (s.ComAction >= action::kKickStart && s.ComAction <= action::kLastCount) s.ComAction += 1;
  // The COM never holds a finished blow.
  if (s.ComAction == action::kBlowEnded) {
    RGN_Show(picture::kComStand, com, false);
    s.ComAction = action::kReady;
  }

  form4().SetLeft(com.Left() + RGN_PixelsToTwipsX(6));
}

void Form1::ChooseComAction(float level) {
  MatchState& s = State;
  auto [choice, wind_up] = DrawForLevel(level);
  if (wind_up) {
    form4().Show();
    // A hurt COM winds up but throws nothing.
    if (s.ComHurt == hurt::kNone) {
      const int blow = Draw(level == 2 ? 2 : 4);
      if (blow == 0) choice = ComChoice::Punch;
      if (blow == 1) choice = ComChoice::Kick;
    }
  }

  const auto strike = [&](int pose, float start, float stage) {
    RGN_Show(pose, form2(), false);
    s.ComAction = start;
    if (ComBlowLands()) {
      SetBackColor(platform::RGB(255, 0, 0));
      s.PlayerHurt = stage;
    }
  };
  switch (choice) {
    case ComChoice::StepIn:
      StartComStep(action::kStepInDue);
      break;
    case ComChoice::StepBack:
      StartComStep(action::kStepBackDue);
      break;
    case ComChoice::Punch:
      strike(picture::kComPunch, action::kPunchStart, hurt::kPunchLanded);
      break;
    case ComChoice::Kick:
      strike(picture::kComKick, action::kKickStart, hurt::kKickLanded);
      break;
    case ComChoice::None:
      break;
  }
}

bool Form1::ComBlowLands() {
  // Both are always read: the reading also clears a pending key report.
  const bool in_reach = form3().Visible();
  const bool guarded = rgn::RGN_GetDirection() == rgn::direction::kLeft;
  return in_reach && !guarded;
}

}  // namespace game

#include <algorithm>
#include <array>

#include "game/fighter.h"
#include "game/form1.h"
#include "platform/runtime.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using rgn::RGN_PixelsToTwipsX;

namespace {

enum class ComChoice { None, StepIn, StepBack, Punch, Kick };

// A whole number from 0 to n - 1.
int Draw(int n) {
  return std::min(n - 1, static_cast<int>(n * platform::Rnd()));
}

// The COM's odds at one level. The first draw is a face of a die: those below `step_in` step
// in, those below `step_back` step back, the rest wind up. A wind-up draws again from
// `blow_faces`: 0 throws a punch, 1 a kick, the rest nothing.
struct ComOdds {
  int faces, step_in, step_back, blow_faces;
};
constexpr std::array<ComOdds, 3> kComOdds{{
    {.faces = 5, .step_in = 1, .step_back = 2, .blow_faces = 4},
    {.faces = 6, .step_in = 1, .step_back = 3, .blow_faces = 4},
    {.faces = 8, .step_in = 0, .step_back = 2, .blow_faces = 2},
}};

const ComOdds* OddsAt(float level) {
  for (size_t i = 0; i < kComOdds.size(); ++i) {
    if (level == static_cast<float>(i)) return &kComOdds[i];
  }
  return nullptr;
}

}  // namespace

void Form1::StartComStep(float due) {
  StartStep(Com(*this), due);
  form4().Hide();
}

void Form1::TickCom() {
  const Fighter com = Com(*this);

  if (com.action == action::kReady) {
    const float right_edge = Left() + Width();
    if (static_cast<float>(right_edge - RGN_PixelsToTwipsX(14)) < com.window.Left()) {
      StartComStep(action::kStepInDue);
    } else if (static_cast<float>(right_edge - RGN_PixelsToTwipsX(26)) > com.window.Left()) {
      StartComStep(action::kStepBackDue);
    } else {
      ChooseComAction(State.ComLevel);
    }
  } else if (com.action == action::kStepInDue || com.action == action::kStepBackDue) {
    FinishStep(com);
  }

  CountBlow(com);
  // The COM never holds a finished blow.
  if (com.action == action::kBlowEnded) {
    rgn::RGN_Show(com.poses.stand, com.window, false);
    com.action = action::kReady;
  }

  form4().SetLeft(com.window.Left() + RGN_PixelsToTwipsX(6));
}

void Form1::ChooseComAction(float level) {
  const ComOdds* odds = OddsAt(level);
  if (odds == nullptr) return;
  const int face = Draw(odds->faces);
  ComChoice choice = face < odds->step_in     ? ComChoice::StepIn
                     : face < odds->step_back ? ComChoice::StepBack
                                              : ComChoice::None;
  if (face >= odds->step_back) {
    form4().Show();
    // A hurt COM winds up but throws nothing.
    if (State.ComHurt == hurt::kNone) {
      const int blow = Draw(odds->blow_faces);
      if (blow == 0) choice = ComChoice::Punch;
      if (blow == 1) choice = ComChoice::Kick;
    }
  }

  const Fighter com = Com(*this);
  const auto strike = [&](int pose, float start, float stage) {
    Strike(com, Player(*this), pose, start, stage, ComBlowLands());
  };
  switch (choice) {
    case ComChoice::StepIn:
      StartComStep(action::kStepInDue);
      break;
    case ComChoice::StepBack:
      StartComStep(action::kStepBackDue);
      break;
    case ComChoice::Punch:
      strike(com.poses.punch, action::kPunchStart, hurt::kPunchLanded);
      break;
    case ComChoice::Kick:
      strike(com.poses.kick, action::kKickStart, hurt::kKickLanded);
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

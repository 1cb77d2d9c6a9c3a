#include "game/fighter.h"
#include "game/form1.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using rgn::RGN_GetDirection;
namespace direction = rgn::direction;

void Form1::TickPlayer() {
  const Fighter me = Player(*this);
  // A blow lands only when the COM was in reach at the end of the previous tick.
  const auto strike = [&](int pose, float start, float stage) {
    Strike(me, Com(*this), pose, start, stage, form3().Visible());
  };

  if (me.action == action::kReady) {
    // Four independent readings: when the keys change between them, more than one can act.
    if (RGN_GetDirection() == direction::kRight) StartStep(me, action::kStepInDue);
    if (RGN_GetDirection() == direction::kLeft) StartStep(me, action::kStepBackDue);
    if (RGN_GetDirection() == direction::kUp) {
      strike(me.poses.punch, action::kPunchStart, hurt::kPunchLanded);
    }
    if (RGN_GetDirection() == direction::kDown) {
      strike(me.poses.kick, action::kKickStart, hurt::kKickLanded);
    }
  } else if (me.action == action::kStepInDue || me.action == action::kStepBackDue) {
    FinishStep(me);
  }

  CountBlow(me);

  if (me.action == action::kBlowEnded) {
    // Both readings are always taken: each one clears a pending key report.
    const int first = RGN_GetDirection();
    const int second = RGN_GetDirection();
    if (!(first == direction::kUp || second == direction::kDown)) {
      rgn::RGN_Show(me.poses.stand, *this, false);
      me.action = action::kReady;
    }
  }

  form3().SetLeft(Left());
}

}  // namespace game

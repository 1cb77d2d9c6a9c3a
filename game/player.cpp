#include "game/form1.h"
#include "game/pictures.h"
#include "platform/runtime.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using rgn::RGN_GetDirection;
using rgn::RGN_Show;
namespace direction = rgn::direction;

void Form1::TickPlayer() {
  MatchState& s = State;
  // A sideways step by the vertical factor looks like a slip; the two differ only on odd screens.
  const float pixel = rgn::RGN_PixelsToTwipsY(1);
  const float entry = s.PlayerAction;
  // A blow lands only when the COM was in reach at the end of the previous tick.
  const auto strike = [&](int pose, float start, float stage) {
    RGN_Show(pose, *this, false);
    s.PlayerAction = start;
    if (form3().Visible()) {
      form2().SetBackColor(platform::RGB(255, 0, 0));
      s.ComHurt = stage;
    }
  };

  if (entry == action::kReady) {
    // Four independent readings: when the keys change between them, more than one can act.
    if (RGN_GetDirection() == direction::kRight) {
      SetLeft(Left() + pixel);
      s.PlayerAction = action::kStepInDue;
      RGN_Show(picture::kPlayerStep, *this, false);
    }
    if (RGN_GetDirection() == direction::kLeft) {
      SetLeft(Left() - pixel);
      RGN_Show(picture::kPlayerStep, *this, false);
      s.PlayerAction = action::kStepBackDue;
    }
    if (RGN_GetDirection() == direction::kUp) {
      strike(picture::kPlayerPunch, action::kPunchStart, hurt::kPunchLanded);
    }
    if (RGN_GetDirection() == direction::kDown) {
      strike(picture::kPlayerKick, action::kKickStart, hurt::kKickLanded);
    }
  } else if (entry == action::kStepInDue) {
    SetLeft(Left() + pixel);
    s.PlayerAction = action::kReady;
    RGN_Show(picture::kPlayerStand, *this, false);
  } else if (entry == action::kStepBackDue) {
    SetLeft(Left() - pixel);
    s.PlayerAction = action::kReady;
    RGN_Show(picture::kPlayerStand, *this, false);
  }

  if (s.PlayerAction >= action::kKickStart && s.PlayerAction <= action::kLastCount) {
    s.PlayerAction += 1;
  }

  if (s.PlayerAction == action::kBlowEnded) {
    // Both readings are always taken: each one clears a pending key report.
    const int first = RGN_GetDirection();
    const int second = RGN_GetDirection();
    if (!(first == direction::kUp || second == direction::kDown)) {
      RGN_Show(picture::kPlayerStand, *this, false);
      s.PlayerAction = action::kReady;
    }
  }

  form3().SetLeft(Left());
}

}  // namespace game

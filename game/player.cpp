#include "game/form1.h"
#include "platform/runtime.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using rgn::RGN_GetDirection;
using rgn::RGN_Show;

namespace {
constexpr int kStand = 2, kPunch = 3, kKick = 4, kStep = 5;
}

void Form1::TickPlayer() {
  MatchState& s = State;
  const float pixel = rgn::RGN_PixelsToTwipsY(1);
  const float entry = s.PlayerAction;

  if (entry == 0) {
    // Four independent readings: when the keys change between them, more than one can act.
    if (RGN_GetDirection() == 6) {
      SetLeft(Left() + pixel);
      s.PlayerAction = 1;
      RGN_Show(kStep, *this, false);
    }
    if (RGN_GetDirection() == 4) {
      SetLeft(Left() - pixel);
      RGN_Show(kStep, *this, false);
      s.PlayerAction = 2;
    }
    if (RGN_GetDirection() == 8) {
      RGN_Show(kPunch, *this, false);
      s.PlayerAction = 5;
      if (form3().Visible()) {
        form2().SetBackColor(platform::RGB(255, 0, 0));
        s.ComHurt = 2;
      }
    }
    if (RGN_GetDirection() == 2) {
      RGN_Show(kKick, *this, false);
      s.PlayerAction = 3;
      if (form3().Visible()) {
        form2().SetBackColor(platform::RGB(255, 0, 0));
        s.ComHurt = 1;
      }
    }
  } else if (entry == 1) {
    SetLeft(Left() + pixel);
    s.PlayerAction = 0;
    RGN_Show(kStand, *this, false);
  } else if (entry == 2) {
    SetLeft(Left() - pixel);
    s.PlayerAction = 0;
    RGN_Show(kStand, *this, false);
  }

  if (s.PlayerAction >= 3 && s.PlayerAction <= 6) s.PlayerAction += 1;

  if (s.PlayerAction == 7) {
    // Both readings are always taken: each one clears a pending key report.
    const int first = RGN_GetDirection();
    const int second = RGN_GetDirection();
    if (!(first == 8 || second == 2)) {
      RGN_Show(kStand, *this, false);
      s.PlayerAction = 0;
    }
  }

  form3().SetLeft(Left());
}

}  // namespace game

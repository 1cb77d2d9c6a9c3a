#pragma once

#include <cstdint>

namespace game {

// The form-level variables of Form1. The floats only ever hold whole numbers.
struct MatchState {
  float PlayerAction = 0;  // 0 ready, 1/2 second pixel of a step right/left due, 3..7 a blow
  float ComAction = 0;
  float PlayerHurt = 0;  // 0 nothing, 1 kick landed, 2 punch landed, 3 all points counted
  float ComHurt = 0;
  float PlayerDamage = 0;  // more than 8 is a knock-out
  float ComDamage = 0;
  float ComLevel = 0;  // 0, 1 or 2
  float WinStreak = 0;
  int32_t HighScore = 0;
  int32_t BannerTicks = 0;
};

}  // namespace game

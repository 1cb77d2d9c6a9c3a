#pragma once

#include <cstdint>

namespace game {

// The values of PlayerAction and ComAction, each written by its own fighter's tick.
namespace action {
inline constexpr float kReady = 0;
// The second pixel of a step is due: towards the other fighter (the player's right, the COM's
// left), or away from it.
inline constexpr float kStepInDue = 1;
inline constexpr float kStepBackDue = 2;
// A blow counts up by one a tick, from its start to kBlowEnded.
inline constexpr float kKickStart = 3;
inline constexpr float kPunchStart = 5;
inline constexpr float kLastCount = 6;
inline constexpr float kBlowEnded = 7;
}  // namespace action

// The values of PlayerHurt and ComHurt: the striker sets the first stage, the judge the rest.
namespace hurt {
inline constexpr float kNone = 0;
inline constexpr float kKickLanded = 1;
// A punch landed, or a kick's first point was counted.
inline constexpr float kPunchLanded = 2;
// Every point counted: the judge's next call resolves the hit.
inline constexpr float kCounted = 3;
}  // namespace hurt

// The form-level variables of Form1. The floats only ever hold whole numbers, so the codes
// above are compared exactly.
struct MatchState {
  float PlayerAction = action::kReady;
  float ComAction = action::kReady;
  float PlayerHurt = hurt::kNone;
  float ComHurt = hurt::kNone;
  float PlayerDamage = 0;  // more than 8 is a knock-out
  float ComDamage = 0;
  float ComLevel = 0;  // 0, 1 or 2
  float WinStreak = 0;
  int32_t HighScore = 0;
  int32_t BannerTicks = 0;
};

}  // namespace game

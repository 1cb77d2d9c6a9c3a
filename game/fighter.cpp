/*
 * Carries out steps and blows for either fighter with one set of functions. Player and Com bundle
 * references into the form and its State, so writing through a Fighter, even a const one, changes
 * the match itself. A step takes two calls, StartStep and then FinishStep, and the action field
 * keeps its direction in between. A blow begins in Strike and is advanced by CountBlow.
 */
#include "game/fighter.h"

#include "game/pictures.h"
#include "platform/runtime.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

namespace {

const platform::Color kBlack = platform::RGB(0, 0, 0);
const platform::Color kGrey = platform::RGB(80, 80, 80);

constexpr Poses kPlayerPoses{picture::kPlayerStand, picture::kPlayerPunch, picture::kPlayerKick,
                             picture::kPlayerStep,  picture::kPlayerDown,  picture::kPlayerWins};
constexpr Poses kComPoses{picture::kComStand, picture::kComPunch, picture::kComKick,
                          picture::kComStep,  picture::kComDown,  picture::kComWins};

void MoveSideways(const Fighter& f, float way) {
  f.window.SetLeft(f.window.Left() + way * Sideways(1));
}

}  // namespace

Fighter Player(Form1& game) {
  return {.window = game,
          .gauge = game.Picture1,
          .colour = kBlack,
          .action = game.State.PlayerAction,
          .hurt = game.State.PlayerHurt,
          .damage = game.State.PlayerDamage,
          .poses = kPlayerPoses,
          .toward = +1};
}

Fighter Com(Form1& game) {
  return {.window = game.form2(),
          .gauge = game.form2().Picture1,
          .colour = kGrey,
          .action = game.State.ComAction,
          .hurt = game.State.ComHurt,
          .damage = game.State.ComDamage,
          .poses = kComPoses,
          .toward = -1};
}

float Sideways(float pixels) {
  return rgn::RGN_PixelsToTwipsY(pixels);
}

void StartStep(const Fighter& f, float due) {
  // Stepping in moves the player (+1) right and the COM (-1) left; stepping back turns the sign
  // round.
  MoveSideways(f, due == action::kStepInDue ? f.toward : -f.toward);
  f.action = due;
  rgn::RGN_Show(f.poses.step, f.window, false);
}

void FinishStep(const Fighter& f) {
  // Must run before the action is reset: the direction is read from it, and a ready fighter would
  // be moved as if stepping back.
  MoveSideways(f, f.action == action::kStepInDue ? f.toward : -f.toward);
  f.action = action::kReady;
  rgn::RGN_Show(f.poses.stand, f.window, false);
}

void Strike(const Fighter& f, const Fighter& other, int pose, float start, float stage,
            bool lands) {
  // The pose and the count start whether or not the blow lands; only the other fighter's colour
  // and hurt depend on that.
  rgn::RGN_Show(pose, f.window, false);
  f.action = start;
  if (lands) {
    other.window.SetBackColor(platform::RGB(255, 0, 0));
    other.hurt = stage;
  }
}

void CountBlow(const Fighter& f) {
  // Values outside the range stay as they are, so this can be called on every tick. The last step
  // takes kLastCount to one above it, where counting stops.
  if (f.action >= action::kKickStart && f.action <= action::kLastCount) f.action += 1;
}

}  // namespace game

#pragma once

#include "game/form1.h"

namespace game {

// The pictures of one fighter's poses.
struct Poses {
  int stand, punch, kick, step, down, wins;
};

// A fighter as its tick and the judge see it: the player and the COM are mirror images.
struct Fighter {
  platform::Form& window;
  platform::PictureBox& gauge;
  platform::Color colour;
  float& action;
  float& hurt;
  float& damage;
  Poses poses;
  float toward;  // the way to the other fighter along x: +1 for the player, -1 for the COM
};

Fighter Player(Form1& game);
Fighter Com(Form1& game);

// `pixels` sideways, in twips. They are taken with the vertical factor, which looks like a slip;
// the two differ only on odd screens.
float Sideways(float pixels);

// The first pixel of a step: `due` is kStepInDue or kStepBackDue.
void StartStep(const Fighter& f, float due);
// The second pixel of the step that `f.action` says is due; the fighter stands again.
void FinishStep(const Fighter& f);
// Shows the blow and starts counting it; a blow that lands turns the other red and hurts it.
void Strike(const Fighter& f, const Fighter& other, int pose, float start, float stage, bool lands);
// A blow counts up by one a tick until it has ended.
void CountBlow(const Fighter& f);

}  // namespace game

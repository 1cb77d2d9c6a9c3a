/*
 * Sizes the game from its own pictures and layout for the backend, then runs its main form.
 */
#include "game/game.h"

#include <algorithm>

#include "game/form1.h"
#include "game/pictures.h"
#include "platform/runtime.h"
#include "rgn/builtin_assets.h"

namespace game {

platform::GameTraits Traits() {
  platform::GameTraits traits;
  const Extent bout = BoutExtent();
  traits.bout_width = bout.width;
  traits.bout_height = bout.height;
  traits.icon = &rgn::kProgramIcon;
  traits.name = "Gorotta";
  // Indices 2 to 13 are the fighters' poses, so the tallest one counts; mark and banner stay out.
  for (int i = picture::kPlayerStand; i <= picture::kComWins; ++i) {
    traits.least_work_area_height =
        std::max(traits.least_work_area_height, rgn::kBuiltinPictures[i].height);
  }
  return traits;
}

void Run() {
  Form1 form;
  platform::RunApplication(form);
}

}  // namespace game

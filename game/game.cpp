/*
 * Tells a backend how large the game's figures get, and runs the game on a Form1 that lives as
 * long as Run does.
 */
#include "game/game.h"

#include <algorithm>

#include "game/form1.h"
#include "platform/runtime.h"
#include "rgn/builtin_assets.h"

namespace game {

platform::GameTraits Traits() {
  platform::GameTraits traits;
  // Width and height are compared separately: pictures of 32 by 60 and 50 by 20 give 50 by 60.
  for (const platform::Picture& picture : rgn::kBuiltinPictures) {
    traits.largest_figure_width = std::max(traits.largest_figure_width, picture.width);
    traits.largest_figure_height = std::max(traits.largest_figure_height, picture.height);
  }
  traits.icon = &rgn::kProgramIcon;
  return traits;
}

void Run() {
  Form1 form;
  platform::RunApplication(form);
}

}  // namespace game

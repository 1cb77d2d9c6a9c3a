#include "game/game.h"

#include "game/form1.h"
#include "platform/runtime.h"
#include "rgn/builtin_assets.h"

namespace game {

platform::GameTraits Traits() {
  platform::GameTraits traits;
  const Extent bout = BoutExtent();
  traits.bout_width = bout.width;
  traits.bout_height = bout.height;
  traits.icon = &rgn::kProgramIcon;
  return traits;
}

void Run() {
  Form1 form;
  platform::RunApplication(form);
}

}  // namespace game

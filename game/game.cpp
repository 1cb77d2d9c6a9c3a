#include "game/game.h"

#include "game/form1.h"
#include "platform/runtime.h"

namespace game {

void Run() {
  Form1 form;
  platform::RunApplication(form);
}

}  // namespace game

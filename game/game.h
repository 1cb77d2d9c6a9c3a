#pragma once

namespace game {

// Creates the game's forms and runs the game until the process ends.
void Run();

}  // namespace game

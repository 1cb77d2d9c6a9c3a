#pragma once

#include "platform/backend.h"

namespace game {

// What a desktop backend must know of the game before it starts.
platform::GameTraits Traits();

// Creates the game's forms and runs the game until the process ends.
void Run();

}  // namespace game

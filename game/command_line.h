#pragma once

#include <iosfwd>
#include <optional>

namespace game {

// Reads the command line before the desktop starts. --help and --version answer and end the
// process; Qt's own options (-display, -platform, ...) stay in argv for Qt. Returns the exit
// status to end with now, or nothing when the game should start.
std::optional<int> ReadCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err);

}  // namespace game

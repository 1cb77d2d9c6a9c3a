#pragma once

#include <iosfwd>
#include <optional>

#include "platform/command_line.h"

namespace game {

// Reads the command line before the desktop starts. --help and --version answer and end the
// process; the backend's own options stay in argv for the backend. Returns the exit status to
// end with now, or nothing when the game should start.
std::optional<int> ReadCommandLine(int argc, const char* const* argv,
                                   const platform::BackendOptions& backend, std::ostream& out,
                                   std::ostream& err);

}  // namespace game

#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace game {

struct CommandLine {
  // The status to end with now, or nothing when the game should start.
  std::optional<int> exit_status = {};
  // The X display named with -display, empty when none was.
  std::string display = {};
};

// Reads the command line before the desktop starts. --help and --version answer and end the
// process; Qt's own options (-display, -platform, ...) stay in argv for Qt.
CommandLine ReadCommandLine(int argc, const char* const* argv, std::ostream& out,
                            std::ostream& err);

}  // namespace game

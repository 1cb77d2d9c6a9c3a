#pragma once

#include "platform/command_line.h"

namespace platform::qt {

// Qt's own command-line options (QGuiApplication, QApplication, xcb), which Qt reads from argv.
const BackendOptions& QtOptions();

// Qt connects to the display -display names, but our own X connections read $DISPLAY: makes
// both the same. For a command line the game's reader has accepted.
void UseDisplayOption(int argc, const char* const* argv);

}  // namespace platform::qt

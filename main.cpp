#include <cstdlib>
#include <iostream>
#include <memory>

#include "game/command_line.h"
#include "game/game.h"
#include "platform/file_store.h"
#include "platform/qt/qt_backend.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  const game::CommandLine line = game::ReadCommandLine(argc, argv, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  // Qt connects to the display named with -display, but our own X connections read $DISPLAY:
  // make both the same.
  if (!line.display.empty()) setenv("DISPLAY", line.display.c_str(), 1);
  const auto desktop = platform::qt::QtBackend::Create(argc, argv);
  if (!desktop) return 2;
  const std::unique_ptr<platform::FileStore> files = platform::NewSystemFileStore();
  platform::SetFileStore(files.get());
  game::Run();
  // The game ends the process itself; should it come back, end the same way, so that no form
  // in static storage outlives the backend.
  platform::EndProcess(0);
}

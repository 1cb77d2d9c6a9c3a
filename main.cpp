#include <iostream>

#include "game/command_line.h"
#include "game/game.h"
#include "platform/file_store.h"
#include "platform/qt/qt_options.h"
#include "platform/runtime.h"
#include "platform/x11/x11_backend.h"

int main(int argc, char** argv) {
  if (const auto status =
          game::ReadCommandLine(argc, argv, platform::qt::QtOptions(), std::cout, std::cerr)) {
    return *status;
  }
  platform::qt::UseDisplayOption(argc, argv);
  int status = 0;
  const auto desktop = platform::x11::X11Backend::Create(argc, argv, game::Traits(), status);
  if (!desktop) return status;
  const auto files = platform::MakeSystemFileStore();
  platform::SetFileStore(files.get());
  game::Run();
  // The game ends the process itself; should it come back, end the same way, so that no form
  // in static storage outlives the backend.
  platform::EndProcess(0);
}

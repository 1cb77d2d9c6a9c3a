#include <algorithm>
#include <iostream>

#include "game/command_line.h"
#include "game/game.h"
#include "platform/file_store.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_options.h"
#include "platform/runtime.h"
#include "rgn/builtin_assets.h"

int main(int argc, char** argv) {
  if (const auto status =
          game::ReadCommandLine(argc, argv, platform::qt::QtOptions(), std::cout, std::cerr)) {
    return *status;
  }
  platform::qt::GameTraits traits;
  for (const platform::Picture& picture : rgn::kBuiltinPictures) {
    traits.largest_figure_width = std::max(traits.largest_figure_width, picture.width);
    traits.largest_figure_height = std::max(traits.largest_figure_height, picture.height);
  }
  traits.icon = &rgn::kProgramIcon;
  const auto desktop = platform::qt::QtBackend::Create(argc, argv, traits);
  if (!desktop) return 2;
  const auto files = platform::MakeSystemFileStore();
  platform::SetFileStore(files.get());
  game::Run();
  // The game ends the process itself; should it come back, end the same way, so that no form
  // in static storage outlives the backend.
  platform::EndProcess(0);
}

// Another running copy of the game's settings store, for the tests that need two processes.
//   gorotta_store_copy FOLDER FIRST STEP COUNT
//       stores FIRST, FIRST+STEP, ... as best streaks in FOLDER\gorotta.ini, as the game does;
//       fails (status 3) when the best read back after a store is lower than the one stored
//   gorotta_store_copy FOLDER VALUE hang
//       stores VALUE but stops just before the move, having written FOLDER\ready, until killed

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file_store.h"
#include "platform/runtime.h"
#include "platform/sim/sim_backend.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/settings.h"

namespace {

long Stored() {
  return static_cast<long>(platform::Val(rgn::mod_RGN_Proc::RGN_ReadIni("Data", "HISCORE")));
}

bool Store(long value) {
  return rgn::settings::StoreIf(
      "Data", "HISCORE", std::to_string(value),
      [value](std::string_view stored) { return platform::Val(stored) < value; });
}

}  // namespace

int main(int argc, char** argv) {
  const bool hang = argc == 4 && std::string_view(argv[3]) == "hang";
  if (argc != 5 && !hang) return 2;
  const std::string folder = argv[1];
  platform::sim::SimBackend sim(platform::ScreenInfo{}, platform::AppInfo{folder, "gorotta"});
  const std::unique_ptr<platform::FileStore> files = platform::MakeSystemFileStore();
  platform::SetFileStore(files.get());

  if (hang) {
    files->before_rename = [&folder] {
      std::ofstream(folder + "\\ready") << "ready";
      std::this_thread::sleep_for(std::chrono::hours(1));
      return false;
    };
    Store(std::strtol(argv[2], nullptr, 10));
    return 1;
  }
  const long first = std::strtol(argv[2], nullptr, 10);
  const long step = std::strtol(argv[3], nullptr, 10);
  const long count = std::strtol(argv[4], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    const long value = first + i * step;
    // A store the other copy kept waiting too long is made again, as long as it is wanted.
    for (int attempt = 0; attempt < 50 && !Store(value) && Stored() < value; ++attempt) {
    }
    if (const long seen = Stored(); seen < value) {
      std::fprintf(stderr, "stored %ld, then read %ld\n", value, seen);
      return 3;
    }
  }
  return 0;
}

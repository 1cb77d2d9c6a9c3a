#include <windows.h>

#include "game/game.h"
#include "platform/file_store.h"
#include "platform/runtime.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/win32_backend.h"

// The status of a start while another game runs in the session.
constexpr int kAlreadyRunning = 3;

// A window program: no console, no command line to read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (!platform::win32::ClaimSingleInstance()) return kAlreadyRunning;
  const auto desktop = platform::win32::Win32Backend::Create(game::Traits());
  if (!desktop) return 2;
  const auto files = platform::MakeSystemFileStore();
  platform::SetFileStore(files.get());
  game::Run();
  // The game ends the process itself; should it come back, end the same way, so that no form
  // in static storage outlives the backend.
  platform::EndProcess(0);
}

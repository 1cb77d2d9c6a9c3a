#include "platform/x11/dialog_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace platform::x11 {

std::unique_ptr<Dialogs> LoadDialogs(const std::string& folder, const DialogHost& host,
                                     std::string* error) {
  const std::string base = folder == "/" ? "" : folder;
  // Beside it (a build, an unpacked copy), or where an installation puts it: lib/gorotta
  // beside bin, lib/games/gorotta beside Debian's games.
  const std::array<std::string, 3> paths = {base + "/" + kDialogsLibrary,
                                            base + "/../lib/gorotta/" + kDialogsLibrary,
                                            base + "/../lib/games/gorotta/" + kDialogsLibrary};
  // The one that is there, if any: its failure is the one that tells.
  std::string path = paths[0];
  for (const std::string& candidate : paths) {
    if (access(candidate.c_str(), F_OK) == 0) {
      path = candidate;
      break;
    }
  }
  // Our own symbols it uses come from the executable. It is never unloaded: the toolkit's
  // threads and handlers live as long as the process.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto* make =
      library != nullptr ? reinterpret_cast<MakeDialogs>(dlsym(library, kMakeDialogs)) : nullptr;
  if (make == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : path;
    return nullptr;
  }
  return std::unique_ptr<Dialogs>(make(host));
}

}  // namespace platform::x11

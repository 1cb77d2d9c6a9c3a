// sway's workspace list as any bytes: no crash, no undefined behaviour, and a rectangle only
// when it has an inside.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/x11/sway_ipc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  if (const auto rect = platform::x11::FocusedWorkspaceRect(json)) {
    if (rect->right <= rect->left || rect->bottom <= rect->top) std::abort();
  }
  return 0;
}

// sway's (and i3's) IPC answers as any bytes: no crash, no undefined behaviour, and only
// rectangles with an inside.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/x11/parse/i3_ipc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  if (const auto rects = platform::x11::VisibleWorkspaceRects(json)) {
    for (const platform::Rect& r : *rects) {
      if (r.right <= r.left || r.bottom <= r.top) std::abort();
    }
  }
  platform::x11::IsFocusEvent(json);
  return 0;
}

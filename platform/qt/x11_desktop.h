#pragma once

#include <memory>
#include <optional>

#include "platform/region.h"

// Xlib's Display, declared the way Xlib declares it, so no X11 header leaks into Qt code.
struct _XDisplay;

namespace platform::qt::x11 {

struct DisplayCloser {
  void operator()(_XDisplay* display) const;
};
using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

// Opens the display named by DISPLAY. On failure prints one line on stderr and returns null.
DisplayPtr OpenDisplay();

// The root window's _NET_WORKAREA for the current desktop, in root coordinates; nothing when
// the window manager publishes none.
std::optional<Rect> ReadWorkArea(_XDisplay* display);

// Adds _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER to an unmapped window's _NET_WM_STATE,
// keeping what is there, and waits until the server has it.
void AddSkipTaskbarState(_XDisplay* display, unsigned long window);

void Flush(_XDisplay* display);
int ConnectionFd(_XDisplay* display);

}  // namespace platform::qt::x11

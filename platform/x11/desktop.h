#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/region.h"

// Xlib's Display, declared the way Xlib declares it, so no X11 header leaks into Qt code.
struct _XDisplay;

namespace platform::x11 {

struct DisplayCloser {
  void operator()(_XDisplay* display) const;
};
using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

// Opens the display named by DISPLAY. On failure prints one line on stderr and returns null.
DisplayPtr OpenDisplay();

// The primary RandR monitor and its work area, in root coordinates.
struct PrimaryMonitor {
  Rect geometry;
  Rect work_area;
  std::string name;                   // RandR's name for it, empty without RandR monitors
  std::vector<unsigned long> panels;  // the windows whose struts were read
};

// Reads the monitors (the root window when RandR has none), the docks' and panels' struts and,
// for a desktop whose struts cannot be read, the window manager's _NET_WORKAREA.
PrimaryMonitor ReadPrimaryMonitor(_XDisplay* display);

// The root window's RESOURCE_MANAGER text (what xrdb loaded: Xft.dpi and the like).
std::string ReadResources(_XDisplay* display);

// The frame widths (left, top, right, bottom) the window manager will put around `window`, asked
// for before it is mapped; nothing when no window manager answers.
std::optional<Rect> RequestFrameExtents(_XDisplay* display, unsigned long window);

// Adds _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER to an unmapped window's _NET_WM_STATE,
// keeping what is there, and waits until the server has it.
void AddSkipTaskbarState(_XDisplay* display, unsigned long window);

// The title bar's buttons an unmapped window gets: a border and a title, never a minimise or
// maximise button, a close box only when `closable`. Qt always offers resizing, which some
// window managers (openbox) answer with a maximise button.
enum class Closable { No, Yes };
void SetDialogButtons(_XDisplay* display, unsigned long window, Closable closable);

void Flush(_XDisplay* display);
int ConnectionFd(_XDisplay* display);

}  // namespace platform::x11

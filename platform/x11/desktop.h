#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/x11/parse/scale_settings.h"

struct _XDisplay;

namespace platform::x11 {

class Connection;

// The primary RandR monitor and its work area, in root coordinates.
struct PrimaryMonitor {
  Rect geometry;
  Rect work_area;
  std::string name;                   // RandR's name for it, empty without RandR monitors
  std::vector<unsigned long> panels;  // the windows whose struts were read, and the docks
};

// Reads the monitors (the root window when RandR has none), the docks' and panels' struts and,
// for a desktop whose struts cannot be read, the window manager's _NET_WORKAREA; the work area
// then is the one of `ipc_work_areas` (what i3's or sway's IPC said) on the monitor if any, and
// the monitor where the work area cannot hold `least_height` pixels.
PrimaryMonitor ReadPrimaryMonitor(Connection& x, std::span<const Rect> ipc_work_areas = {},
                                  int least_height = 1);

// The root window's RESOURCE_MANAGER text (what xrdb loaded: Xft.dpi and the like).
std::string ReadResources(Connection& x);

// The window manager's IPC socket (i3's, which sway speaks too): $SWAYSOCK, $I3SOCK or the
// root window's I3_SOCKET_PATH; empty when it has none.
std::string IpcSocketPath(Connection& x);

// The scale settings as this process and the display have them now; the primary monitor as a
// whole where its work area cannot hold `least_height` pixels.
ScaleSettings ReadScaleSettings(Connection& x, int least_height);

// The frame widths (left, top, right, bottom) the window manager will put around `window`, asked
// for before it is mapped; nothing when no window manager answers within half a second.
std::optional<Rect> RequestFrameExtents(Connection& x, unsigned long window);

// Adds `states` to an unmapped window's _NET_WM_STATE, keeping what is there.
void AddStates(Connection& x, unsigned long window, std::span<const unsigned long> states);

// Adds _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER to an unmapped window's _NET_WM_STATE and
// waits until the server has them.
void AddSkipTaskbarState(Connection& x, unsigned long window);

// The Motif hints, which most window managers follow: the functions offered (0: as the window
// manager likes) and the decorations drawn (0: no frame at all).
inline constexpr long kMotifMove = 4, kMotifClose = 32;
inline constexpr long kMotifBorder = 2, kMotifTitle = 8, kMotifMenu = 16;
void SetMotifHints(Connection& x, unsigned long window, long functions, long decorations);

// The title bar's buttons an unmapped window gets: a border and a title, never a minimise or
// maximise button, a close box only when `closable`. Qt always offers resizing, which some
// window managers (openbox) answer with a maximise button.
enum class Closable { No, Yes };
void SetDialogButtons(Connection& x, unsigned long window, Closable closable);

// Sends what Xlib holds for a display not ours (Qt's), if any.
void Flush(_XDisplay* display);

}  // namespace platform::x11

#pragma once

#include <optional>
#include <string_view>

#include "platform/qt/x11_figures.h"
#include "platform/region.h"

struct _XDisplay;

namespace platform::qt {

enum class Session {
  kX11,
  kWayland,  // XWayland under a compositor whose window manager keeps the EWMH (mutter, KWin)
  kWlroots,  // XWayland under a wlroots compositor (sway): no work area, managed windows float
};

// Which desktop the X display belongs to: the environment tells Wayland from X11, the window
// manager's name and the missing _NET_WORKAREA tell wlroots from the others.
Session DetectSession(_XDisplay* display);

// How the figures meet that desktop.
FigureStyle FigureStyleFor(Session session);

// Said once on stderr at start in a Wayland session.
inline constexpr char kFocusNote[] =
    "the arrow keys reach the game only while it has the keyboard focus: click your fighter "
    "first";

// The usable rectangle (the output less its bars) of the focused workspace, asked of sway
// over $SWAYSOCK; nothing when sway cannot be asked or its answer makes no sense.
std::optional<Rect> SwayWorkArea();

// The rectangle of the focused workspace in sway's GET_WORKSPACES answer (a JSON array of
// workspace objects), or nothing for a malformed answer.
std::optional<Rect> FocusedWorkspaceRect(std::string_view json);

}  // namespace platform::qt

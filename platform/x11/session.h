#pragma once

#include "platform/x11/figures.h"

namespace platform::x11 {

class Connection;

enum class Session {
  kX11,
  kWayland,  // XWayland under a compositor whose window manager keeps the EWMH (mutter, KWin)
  kWlroots,  // XWayland under a wlroots compositor (sway): no work area, managed windows float
};

// Which desktop the X display belongs to: the environment tells Wayland from X11, the window
// manager's name and the missing _NET_WORKAREA tell wlroots from the others.
Session DetectSession(Connection& x);

// How the figures meet that desktop.
FigureStyle FigureStyleFor(Session session);

// Said once on stderr at start in a Wayland session.
inline constexpr char kFocusNote[] =
    "gorotta: the arrow keys reach the game only while it has the keyboard focus: click your "
    "fighter first";

}  // namespace platform::x11

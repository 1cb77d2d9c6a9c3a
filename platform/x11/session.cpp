#include "platform/x11/session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/display.h"

namespace platform::x11 {

namespace {

bool IsWaylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (wayland != nullptr && *wayland != '\0') ||
         (type != nullptr && std::strcmp(type, "wayland") == 0);
}

// The name the EWMH window manager gives itself on its check window, or "".
std::string WindowManagerName(Connection& x) {
  const Property check(x.display(), x.root(), x.atoms().net_supporting_wm_check, XA_WINDOW, 32, 1);
  if (!check.First() || *check.First() == 0) return {};
  // The window manager's window, which may be gone.
  ErrorTrap trap(x.display());
  const Property name(x.display(), static_cast<Window>(*check.First()), x.atoms().net_wm_name,
                      x.atoms().utf8_string, 8, 256);
  return std::string(name.Text());
}

}  // namespace

Session DetectSession(Connection& x) {
  if (!IsWaylandSession()) return Session::kX11;
  if (!Property(x.display(), x.root(), x.atoms().net_workarea, AnyPropertyType, 0, 1).Exists() &&
      WindowManagerName(x).rfind("wlroots", 0) == 0) {
    return Session::kWlroots;
  }
  return Session::kWayland;
}

FigureStyle FigureStyleFor(Session session) {
  FigureStyle style;
  switch (session) {
    case Session::kX11:
      break;
    case Session::kWayland:
      // KWin hides utility windows of a program that is not active, and an override-redirect
      // window can never have the keyboard.
      style.override_redirect = false;
      style.window_type = FigureStyle::WindowType::kNormal;
      style.translucent = true;
      style.focus_on_click = FigureStyle::Focus::kActivate;
      break;
    case Session::kWlroots:
      // Managed windows float in the middle there, whatever place they ask for.
      style.translucent = true;
      style.focus_on_click = FigureStyle::Focus::kRemap;
      break;
  }
  return style;
}

}  // namespace platform::x11

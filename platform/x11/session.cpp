#include "platform/x11/session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::x11 {

namespace {

bool IsWaylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (wayland != nullptr && *wayland != '\0') ||
         (type != nullptr && std::strcmp(type, "wayland") == 0);
}

bool HasProperty(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const bool found =
      XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                         AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
      type != 0;
  if (data != nullptr) XFree(data);
  return found;
}

// The name the EWMH window manager gives itself on its check window, or "".
std::string WindowManagerName(Display* display) {
  const Window root = DefaultRootWindow(display);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  Window check = 0;
  if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0,
                         1, False, XA_WINDOW, &type, &format, &count, &remaining,
                         &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    check = static_cast<Window>(reinterpret_cast<const long*>(data)[0]);
  }
  if (data != nullptr) XFree(data);
  if (check == 0) return {};
  data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, check, XInternAtom(display, "_NET_WM_NAME", False), 0, 64, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                         &remaining, &data) == Success &&
      format == 8 && data != nullptr) {
    name.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return name;
}

}  // namespace

Session DetectSession(_XDisplay* display) {
  if (!IsWaylandSession()) return Session::kX11;
  if (!HasProperty(display, DefaultRootWindow(display), "_NET_WORKAREA") &&
      WindowManagerName(display).rfind("wlroots", 0) == 0) {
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
      style.window_type = "_NET_WM_WINDOW_TYPE_NORMAL";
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

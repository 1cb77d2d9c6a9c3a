#include "platform/x11/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/work_area.h"

namespace platform::x11 {

namespace {

// One property of `window` as 32-bit items; the caller frees `*data` with XFree.
unsigned long ReadLongs(Display* display, Window window, const char* name, Atom type,
                        unsigned char** data) {
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  *data = nullptr;
  const Atom property = XInternAtom(display, name, False);
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format,
                         &count, &remaining, data) != Success ||
      actual_type != type || format != 32) {
    if (*data != nullptr) XFree(*data);
    *data = nullptr;
    return 0;
  }
  return count;
}

// Windows come and go while we read theirs: a property of a window just destroyed is an error
// to ignore, not a reason to end.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

std::optional<Rect> ReadWorkArea(Display* display, Window root) {
  unsigned char* data = nullptr;
  unsigned long desktop = 0;
  if (ReadLongs(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, &data) > 0) {
    desktop = static_cast<unsigned long>(reinterpret_cast<const long*>(data)[0]);
  }
  if (data != nullptr) XFree(data);

  const unsigned long count = ReadLongs(display, root, "_NET_WORKAREA", XA_CARDINAL, &data);
  std::optional<Rect> area;
  if (count >= 4) {
    // Xlib hands 32-bit items over as longs.
    const long* values = reinterpret_cast<const long*>(data) + 4 * std::min(desktop, count / 4 - 1);
    area = Rect{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                static_cast<int32_t>(values[0] + values[2]),
                static_cast<int32_t>(values[1] + values[3])};
  }
  if (data != nullptr) XFree(data);
  return area;
}

// The top-level clients: the window manager's list, or without one the root's children.
std::vector<Window> ClientWindows(Display* display, Window root) {
  std::vector<Window> windows;
  unsigned char* data = nullptr;
  const unsigned long count = ReadLongs(display, root, "_NET_CLIENT_LIST", XA_WINDOW, &data);
  if (count > 0) {
    const long* ids = reinterpret_cast<const long*>(data);
    windows.assign(ids, ids + count);
  } else {
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, root, &root_return, &parent, &children, &n)) {
      windows.assign(children, children + n);
    }
    if (children != nullptr) XFree(children);
  }
  if (data != nullptr) XFree(data);
  return windows;
}

// True when `window` has a strut.
bool AddStruts(Display* display, Window window, int root_width, int root_height,
               std::vector<Strut>& struts) {
  unsigned char* data = nullptr;
  unsigned long count = ReadLongs(display, window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, &data);
  long v[12] = {};
  if (count >= 12) {
    std::copy_n(reinterpret_cast<const long*>(data), 12, v);
  } else {
    if (data != nullptr) XFree(data);
    count = ReadLongs(display, window, "_NET_WM_STRUT", XA_CARDINAL, &data);
    if (count < 4) {
      if (data != nullptr) XFree(data);
      return false;
    }
    // The old form spans each edge whole.
    std::copy_n(reinterpret_cast<const long*>(data), 4, v);
    v[4] = v[6] = v[8] = v[10] = 0;
    v[5] = v[7] = root_height - 1;
    v[9] = v[11] = root_width - 1;
  }
  if (data != nullptr) XFree(data);
  constexpr Edge kEdges[] = {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom};
  for (int i = 0; i < 4; ++i) {
    if (v[i] <= 0) continue;
    struts.push_back({kEdges[i], static_cast<int>(v[i]), static_cast<int>(v[4 + 2 * i]),
                      static_cast<int>(v[5 + 2 * i])});
  }
  return true;
}

std::optional<Rect> ReadPrimaryGeometry(Display* display, Window root, std::string* name) {
  int event = 0, error = 0;
  if (!XRRQueryExtension(display, &event, &error)) return std::nullopt;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  std::optional<Rect> geometry;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    if (geometry && !m.primary) continue;
    geometry = Rect{m.x, m.y, m.x + m.width, m.y + m.height};
    char* text = m.name != 0 ? XGetAtomName(display, m.name) : nullptr;
    *name = text != nullptr ? text : "";
    if (text != nullptr) XFree(text);
    if (m.primary) break;
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return geometry;
}

}  // namespace

void DisplayCloser::operator()(_XDisplay* display) const {
  XCloseDisplay(display);
}

DisplayPtr OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    std::fprintf(stderr, "gorotta: cannot open X display (DISPLAY is not set)\n");
    return nullptr;
  }
  DisplayPtr display(XOpenDisplay(name));
  if (!display) std::fprintf(stderr, "gorotta: cannot open X display '%s'\n", name);
  return display;
}

PrimaryMonitor ReadPrimaryMonitor(_XDisplay* display) {
  const Window root = DefaultRootWindow(display);
  XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
  Window root_return = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(display, root, &root_return, &x, &y, &width, &height, &border, &depth);
  const int root_width = static_cast<int>(width), root_height = static_cast<int>(height);

  PrimaryMonitor primary;
  primary.geometry = ReadPrimaryGeometry(display, root, &primary.name)
                         .value_or(Rect{0, 0, root_width, root_height});
  std::vector<Strut> struts;
  for (Window window : ClientWindows(display, root)) {
    if (AddStruts(display, window, root_width, root_height, struts)) {
      primary.panels.push_back(window);
    }
  }
  primary.work_area = MonitorWorkArea(primary.geometry, root_width, root_height, struts,
                                      struts.empty() ? ReadWorkArea(display, root) : std::nullopt);
  XSync(display, False);
  XSetErrorHandler(previous);
  return primary;
}

std::string ReadResources(_XDisplay* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 16,
                         False, XA_STRING, &type, &format, &count, &remaining, &data) == Success &&
      type == XA_STRING && format == 8 && data != nullptr) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

std::optional<Rect> RequestFrameExtents(_XDisplay* display, unsigned long window) {
  const Window root = DefaultRootWindow(display);
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  unsigned char* data = nullptr;
  const unsigned long count = ReadLongs(display, root, "_NET_SUPPORTED", XA_ATOM, &data);
  const long* supported = reinterpret_cast<const long*>(data);
  const bool answers =
      std::find(supported, supported + count, static_cast<long>(request)) != supported + count;
  if (data != nullptr) XFree(data);
  if (!answers) return std::nullopt;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = request;
  event.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  // The window manager answers by setting the property; give it a moment, no more.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  do {
    if (ReadLongs(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, &data) >= 4) {
      const long* v = reinterpret_cast<const long*>(data);
      const Rect frame{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[2]),
                       static_cast<int32_t>(v[1]), static_cast<int32_t>(v[3])};
      XFree(data);
      return frame;
    }
    if (data != nullptr) XFree(data);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void AddSkipTaskbarState(_XDisplay* display, unsigned long window) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom wanted[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                         XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
  unsigned char* data = nullptr;
  const unsigned long count = ReadLongs(display, window, "_NET_WM_STATE", XA_ATOM, &data);
  const long* present = reinterpret_cast<const long*>(data);
  Atom missing[2];
  int missing_count = 0;
  for (Atom atom : wanted) {
    if (std::find(present, present + count, static_cast<long>(atom)) == present + count) {
      missing[missing_count++] = atom;
    }
  }
  if (data != nullptr) XFree(data);
  if (missing_count == 0) return;
  XChangeProperty(display, window, state, XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(missing), missing_count);
  // Qt merges its own states into this property when it maps the window: it must be there.
  XSync(display, False);
}

void SetDialogButtons(_XDisplay* display, unsigned long window, Closable closable) {
  // The Motif hints: flags, functions, decorations, input mode, status.
  enum : long { kFunctions = 1, kDecorations = 2 };
  enum : long { kMove = 4, kClose = 32 };
  enum : long { kBorder = 2, kTitle = 8, kMenu = 16 };
  const long hints[5] = {kFunctions | kDecorations,
                         closable == Closable::Yes ? kMove | kClose : kMove,
                         kBorder | kTitle | kMenu, 0, 0};
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  // Before Qt maps the window on its own connection.
  XSync(display, False);
}

void Flush(_XDisplay* display) {
  if (display != nullptr) XFlush(display);
}

int ConnectionFd(_XDisplay* display) {
  return ConnectionNumber(display);
}

}  // namespace platform::x11

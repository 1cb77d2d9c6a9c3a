#include "platform/x11/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/x11/display.h"
#include "platform/x11/work_area.h"

namespace platform::x11 {

namespace {

// More than any desktop has of each.
constexpr long kMaxItems = 1024;

std::optional<Rect> ReadWorkArea(Connection& x) {
  const Atoms& atoms = x.atoms();
  const Property current(x.display(), x.root(), atoms.net_current_desktop, XA_CARDINAL, 32, 1);
  const auto desktop = static_cast<std::size_t>(std::max(0L, current.First().value_or(0)));
  const Property property(x.display(), x.root(), atoms.net_workarea, XA_CARDINAL, 32, kMaxItems);
  const std::span<const long> values = property.Longs();
  if (values.size() < 4) return std::nullopt;
  const std::span<const long> v = values.subspan(4 * std::min(desktop, values.size() / 4 - 1), 4);
  return Rect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
              static_cast<int32_t>(v[0] + v[2]), static_cast<int32_t>(v[1] + v[3])};
}

// The top-level clients: the window manager's list, or without one the root's children.
std::vector<Window> ClientWindows(Connection& x) {
  const Property list(x.display(), x.root(), x.atoms().net_client_list, XA_WINDOW, 32, kMaxItems);
  if (!list.Longs().empty()) return {list.Longs().begin(), list.Longs().end()};
  std::vector<Window> windows;
  Window root_return = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(x.display(), x.root(), &root_return, &parent, &children, &n)) {
    windows.assign(children, children + n);
  }
  if (children != nullptr) XFree(children);
  return windows;
}

// True when `window` has a strut.
bool AddStruts(Connection& x, Window window, int root_width, int root_height,
               std::vector<Strut>& struts) {
  long v[12] = {};
  const Property partial(x.display(), window, x.atoms().net_wm_strut_partial, XA_CARDINAL, 32, 12);
  if (partial.Longs().size() >= 12) {
    std::copy_n(partial.Longs().begin(), 12, v);
  } else {
    const Property strut(x.display(), window, x.atoms().net_wm_strut, XA_CARDINAL, 32, 4);
    if (strut.Longs().size() < 4) return false;
    // The old form spans each edge whole.
    std::copy_n(strut.Longs().begin(), 4, v);
    v[4] = v[6] = v[8] = v[10] = 0;
    v[5] = v[7] = root_height - 1;
    v[9] = v[11] = root_width - 1;
  }
  constexpr Edge kEdges[] = {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom};
  for (int i = 0; i < 4; ++i) {
    if (v[i] <= 0) continue;
    struts.push_back({kEdges[i], static_cast<int>(v[i]), static_cast<int>(v[4 + 2 * i]),
                      static_cast<int>(v[5 + 2 * i])});
  }
  return true;
}

std::optional<Rect> ReadPrimaryGeometry(Connection& x, std::string* name) {
  Display* display = x.display();
  int event = 0, error = 0;
  if (!XRRQueryExtension(display, &event, &error)) return std::nullopt;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, x.root(), True, &count);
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

struct ExtentsOf {
  Window window;
  Atom property;
};

Bool IsExtentsNotify(Display*, XEvent* event, XPointer arg) {
  const auto* wanted = reinterpret_cast<const ExtentsOf*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == wanted->window &&
         event->xproperty.atom == wanted->property;
}

std::optional<Rect> ReadFrameExtents(Connection& x, Window window) {
  const Property extents(x.display(), window, x.atoms().net_frame_extents, XA_CARDINAL, 32, 4);
  const std::span<const long> v = extents.Longs();
  if (v.size() < 4) return std::nullopt;
  return Rect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[2]), static_cast<int32_t>(v[1]),
              static_cast<int32_t>(v[3])};
}

// An environment variable, absent when unset or empty.
std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

PrimaryMonitor ReadPrimaryMonitor(Connection& x) {
  // Windows come and go while we read theirs: a window just destroyed reads as nothing.
  ErrorTrap trap(x.display());
  Window root_return = 0;
  int left = 0, top = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(x.display(), x.root(), &root_return, &left, &top, &width, &height, &border, &depth);
  const int root_width = static_cast<int>(width), root_height = static_cast<int>(height);

  PrimaryMonitor primary;
  primary.geometry =
      ReadPrimaryGeometry(x, &primary.name).value_or(Rect{0, 0, root_width, root_height});
  std::vector<Strut> struts;
  for (Window window : ClientWindows(x)) {
    if (AddStruts(x, window, root_width, root_height, struts)) primary.panels.push_back(window);
  }
  primary.work_area = MonitorWorkArea(primary.geometry, root_width, root_height, struts,
                                      struts.empty() ? ReadWorkArea(x) : std::nullopt);
  return primary;
}

std::string ReadResources(Connection& x) {
  const Property resources(x.display(), x.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, 1 << 18);
  return std::string(resources.Text());
}

ScaleSettings ReadScaleSettings(Connection& x) {
  ScaleSettings settings;
  settings.screen_scale_factors = Environment("QT_SCREEN_SCALE_FACTORS");
  settings.scale_factor = Environment("QT_SCALE_FACTOR");
  settings.gdk_scale = Environment("GDK_SCALE");
  settings.resources = ReadResources(x);
  const PrimaryMonitor primary = ReadPrimaryMonitor(x);
  settings.primary_name = primary.name;
  settings.work_width = primary.work_area.right - primary.work_area.left;
  settings.work_height = primary.work_area.bottom - primary.work_area.top;
  return settings;
}

std::optional<Rect> RequestFrameExtents(Connection& x, unsigned long window) {
  Display* display = x.display();
  const Atoms& atoms = x.atoms();
  {
    const Property supported(display, x.root(), atoms.net_supported, XA_ATOM, 32, kMaxItems);
    if (!Holds(supported.Longs(), atoms.net_request_frame_extents)) return std::nullopt;
  }
  // The window is Qt's; this connection hears of its properties only while this lasts.
  XSelectInput(display, window, PropertyChangeMask);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atoms.net_request_frame_extents;
  event.xclient.format = 32;
  XSendEvent(display, x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  // The window manager answers by setting the property; give it a moment, no more. Other
  // events stay queued for their readers.
  ExtentsOf wanted{window, atoms.net_frame_extents};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  std::optional<Rect> frame = ReadFrameExtents(x, window);
  while (!frame) {
    if (XCheckIfEvent(display, &event, IsExtentsNotify, reinterpret_cast<XPointer>(&wanted))) {
      frame = ReadFrameExtents(x, window);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{x.Fd(), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
  XSelectInput(display, window, NoEventMask);
  return frame;
}

void AddStates(Connection& x, unsigned long window, std::span<const unsigned long> states) {
  const Atom state = x.atoms().net_wm_state;
  const Property present(x.display(), window, state, XA_ATOM, 32, kMaxItems);
  std::vector<Atom> missing;
  for (const unsigned long atom : states) {
    if (!Holds(present.Longs(), atom)) missing.push_back(atom);
  }
  if (missing.empty()) return;
  XChangeProperty(x.display(), window, state, XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(missing.data()),
                  static_cast<int>(missing.size()));
}

void AddSkipTaskbarState(Connection& x, unsigned long window) {
  const unsigned long states[] = {x.atoms().net_wm_state_skip_taskbar,
                                  x.atoms().net_wm_state_skip_pager};
  AddStates(x, window, states);
  // Qt merges its own states into this property when it maps the window: it must be there.
  XSync(x.display(), False);
}

void SetMotifHints(Connection& x, unsigned long window, long functions, long decorations) {
  // Flags, functions, decorations, input mode, status.
  constexpr long kFunctionsGiven = 1, kDecorationsGiven = 2;
  const long hints[5] = {kDecorationsGiven | (functions != 0 ? kFunctionsGiven : 0), functions,
                         decorations, 0, 0};
  const Atom atom = x.atoms().motif_wm_hints;
  XChangeProperty(x.display(), window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
}

void SetDialogButtons(Connection& x, unsigned long window, Closable closable) {
  SetMotifHints(x, window, closable == Closable::Yes ? kMotifMove | kMotifClose : kMotifMove,
                kMotifBorder | kMotifTitle | kMotifMenu);
  // Before Qt maps the window on its own connection.
  XSync(x.display(), False);
}

void Flush(_XDisplay* display) {
  if (display != nullptr) XFlush(display);
}

}  // namespace platform::x11

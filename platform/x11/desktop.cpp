#include "platform/x11/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/native/display_scale.h"
#include "platform/x11/display.h"
#include "platform/x11/parse/work_area.h"

namespace platform::x11 {

namespace {

// More than any desktop has of each.
constexpr long kMaxItems = 1024;

// _NET_WORKAREA holds x, y, width and height for one desktop after another; the result is turned
// into edges.
std::optional<Rect> ReadWorkArea(Connection& x) {
  const Atoms& atoms = x.atoms();
  const Property current(x.display(), x.root(), atoms.net_current_desktop, XA_CARDINAL, 32, 1);
  // A missing current desktop counts as 0, and a negative one is raised to 0 before the unsigned
  // cast.
  const auto desktop = static_cast<std::size_t>(std::max(0L, current.First().value_or(0)));
  const Property property(x.display(), x.root(), atoms.net_workarea, XA_CARDINAL, 32, kMaxItems);
  const std::span<const long> values = property.Longs();
  // Also keeps the subtraction below from wrapping: with no values, 0 / 4 - 1 would be a huge
  // index.
  if (values.size() < 4) return std::nullopt;
  // Some lists are shorter than the number of desktops, so the last entry stands in: with 8 values
  // and desktop 3, min(3, 1) picks the values from 4 on.
  const std::span<const long> v = values.subspan(4 * std::min(desktop, values.size() / 4 - 1), 4);
  return Rect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
              static_cast<int32_t>(v[0] + v[2]), static_cast<int32_t>(v[1] + v[3])};
}

// The struts of one window's _NET_WM_STRUT_PARTIAL (12 items) or, without it, its old-style
// _NET_WM_STRUT (4 items, each edge whole).
std::vector<Strut> StrutsOf(std::span<const uint32_t> partial, std::span<const uint32_t> old,
                            int root_width, int root_height) {
  // Items 0 to 3 are the depths at left, right, top and bottom; items 4 to 11 are a start and an
  // end along the edge for each of them, in the same order.
  uint32_t v[12] = {};
  if (partial.size() >= 12) {
    std::copy_n(partial.begin(), 12, v);
  } else if (old.size() >= 4) {
    std::copy_n(old.begin(), 4, v);
    // The starts stay 0. The ends are inclusive, hence the -1: on a root 1080 high, the left and
    // right struts run from 0 to 1079.
    v[5] = v[7] = static_cast<uint32_t>(root_height - 1);
    v[9] = v[11] = static_cast<uint32_t>(root_width - 1);
  } else {
    return {};
  }
  constexpr Edge kEdges[] = {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom};
  std::vector<Strut> struts;
  for (int i = 0; i < 4; ++i) {
    // A value too large for int32_t turns negative here and is dropped together with the zero
    // depths.
    const auto depth = static_cast<int32_t>(v[i]);
    if (depth <= 0) continue;
    struts.push_back(
        {kEdges[i], depth, static_cast<int32_t>(v[4 + 2 * i]), static_cast<int32_t>(v[5 + 2 * i])});
  }
  return struts;
}

// A dock that keeps no strut takes the edge it stands at: a wide one the top or the bottom, a
// tall one the left or the right, by the half of the screen it is in.
std::optional<Strut> StrutOfDock(const Rect& dock, int root_width, int root_height) {
  const int width = dock.right - dock.left, height = dock.bottom - dock.top;
  if (width <= 0 || height <= 0) return std::nullopt;
  if (width >= height) {
    // Compares the dock's middle with the screen's without halving: on a root 1080 high, a dock
    // from 1040 to 1080 gives 2120 > 1080, so it is a bottom strut of depth 40. One exactly in the
    // middle goes to the top.
    if (dock.top + dock.bottom > root_height) {
      return Strut{Edge::Bottom, root_height - dock.top, dock.left, dock.right - 1};
    }
    // The depth reaches from the screen's edge to the dock's far side, so a gap counts too: a dock
    // from 10 to 40 keeps 40.
    return Strut{Edge::Top, dock.bottom, dock.left, dock.right - 1};
  }
  if (dock.left + dock.right > root_width) {
    return Strut{Edge::Right, root_width - dock.left, dock.top, dock.bottom - 1};
  }
  return Strut{Edge::Left, dock.right, dock.top, dock.bottom - 1};
}

// An xcb reply, freed with the pointer.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
  return {reply, &std::free};
}

// The items of a 32-bit property, empty for a failed request or an absent property (its format is
// 0). The span points into the reply, which must outlive it. Unlike Xlib, which widens such items
// to long, xcb leaves them at 4 bytes.
std::span<const uint32_t> Cardinals(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 32) return {};
  return {static_cast<const uint32_t*>(xcb_get_property_value(reply)),
          static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4};
}

// Every window that may be a panel: the top-level windows, the window manager's clients, and,
// under a window manager, the windows one level below the top-level ones (its frames hold their
// clients there; i3 frames its bar so). Each round asks about all its windows before it reads an
// answer, so the scan takes a few round trips however many windows there are.
class DockScan {
 public:
  // The xcb connection is the one beneath the Xlib display, so both kinds of request travel in one
  // stream.
  DockScan(Connection& x, int root_width, int root_height)
      : x_(x),
        c_(XGetXCBConnection(x.display())),
        root_width_(root_width),
        root_height_(root_height) {}

  // Appends to both lists. The docks' places come last because both rounds of Ask collect into
  // docks_. Neither docks_ nor seen_ is cleared, so one object serves one run.
  void Run(std::vector<Strut>& struts, std::vector<unsigned long>& panels) {
    std::vector<xcb_window_t> first = Children(static_cast<xcb_window_t>(x_.root()));
    const Property clients(x_.display(), x_.root(), x_.atoms().net_client_list, XA_WINDOW, 32,
                           kMaxItems);
    // Without frames the clients are top-level windows as well; Ask skips the repeats.
    for (const long client : clients.Longs()) first.push_back(static_cast<xcb_window_t>(client));
    // Only a window manager puts frames around clients.
    const bool framed =
        Property(x_.display(), x_.root(), x_.atoms().net_supporting_wm_check, XA_WINDOW, 32, 1)
            .Exists();
    std::vector<xcb_window_t> below;
    // This round fills `below`; the next one passes null and so goes no deeper. Without a window
    // manager `below` stays empty and the second round asks nothing.
    Ask(first, framed ? &below : nullptr, struts, panels);
    Ask(below, nullptr, struts, panels);
    AskDockPlaces(struts, panels);
  }

 private:
  // The requests sent for one window whose replies are still to be read. `tree` is a zero cookie
  // when no children were asked for, and must not be waited on then.
  struct Asked {
    xcb_window_t window;
    xcb_get_property_cookie_t partial, old, type;
    xcb_query_tree_cookie_t tree;
  };

  // Waits for its answer at once, unlike Ask. The children lie inside the reply, so they are
  // copied out before it is freed; a window that is gone has none.
  std::vector<xcb_window_t> Children(xcb_window_t window) {
    const auto tree = Owned(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
  }

  // Sends the request and returns without waiting. `items` counts 32-bit units, and the 0 after
  // the connection leaves the property in place.
  xcb_get_property_cookie_t AskProperty(xcb_window_t window, Atom name, Atom type, uint32_t items) {
    return xcb_get_property(c_, 0, window, static_cast<xcb_atom_t>(name),
                            static_cast<xcb_atom_t>(type), 0, items);
  }

  // The struts and types of `windows`, and the windows right below them into `below` if given.
  void Ask(const std::vector<xcb_window_t>& windows, std::vector<xcb_window_t>* below,
           std::vector<Strut>& struts, std::vector<unsigned long>& panels) {
    const Atoms& atoms = x_.atoms();
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (const xcb_window_t window : windows) {
      // A window met twice, in this round or an earlier one, would have its strut and its panel
      // entry added twice.
      if (!seen_.insert(window).second) continue;
      asked.push_back({window, AskProperty(window, atoms.net_wm_strut_partial, XA_CARDINAL, 12),
                       AskProperty(window, atoms.net_wm_strut, XA_CARDINAL, 4),
                       AskProperty(window, atoms.net_wm_window_type, XA_ATOM, 16),
                       below != nullptr ? xcb_query_tree(c_, window) : xcb_query_tree_cookie_t{}});
    }
    // Reading the first reply sends what is buffered. With a null error pointer xcb discards the
    // error and returns null, so a window destroyed since then reads as having no properties.
    for (const Asked& a : asked) {
      const auto partial = Owned(xcb_get_property_reply(c_, a.partial, nullptr));
      const auto old = Owned(xcb_get_property_reply(c_, a.old, nullptr));
      const auto type = Owned(xcb_get_property_reply(c_, a.type, nullptr));
      const std::span<const uint32_t> partial_items = Cardinals(partial.get());
      const std::span<const uint32_t> old_items = Cardinals(old.get());
      // Having the property is enough to count as a panel: one whose depths are all 0 adds no
      // strut, yet it is listed and its type is not looked at.
      if (partial_items.size() >= 12 || old_items.size() >= 4) {
        const std::vector<Strut> found =
            StrutsOf(partial_items, old_items, root_width_, root_height_);
        struts.insert(struts.end(), found.begin(), found.end());
        panels.push_back(a.window);
      } else {
        const std::span<const uint32_t> types = Cardinals(type.get());
        if (std::find(types.begin(), types.end(), atoms.net_wm_window_type_dock) != types.end()) {
          docks_.push_back(a.window);
        }
      }
      if (below == nullptr) continue;
      const auto tree = Owned(xcb_query_tree_reply(c_, a.tree, nullptr));
      if (!tree) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      below->insert(below->end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
  }

  // Where the docks without a strut stand, if they are shown.
  void AskDockPlaces(std::vector<Strut>& struts, std::vector<unsigned long>& panels) {
    struct Place {
      xcb_window_t window;
      xcb_get_window_attributes_cookie_t attributes;
      xcb_get_geometry_cookie_t geometry;
      xcb_translate_coordinates_cookie_t corner;
    };
    std::vector<Place> places;
    for (const xcb_window_t dock : docks_) {
      // A window's geometry is relative to its parent, which may be a frame, so its corner is
      // translated to root coordinates; from the geometry just the size is used.
      places.push_back(
          {dock, xcb_get_window_attributes(c_, dock), xcb_get_geometry(c_, dock),
           xcb_translate_coordinates(c_, dock, static_cast<xcb_window_t>(x_.root()), 0, 0)});
    }
    for (const Place& p : places) {
      const auto attributes = Owned(xcb_get_window_attributes_reply(c_, p.attributes, nullptr));
      const auto geometry = Owned(xcb_get_geometry_reply(c_, p.geometry, nullptr));
      const auto corner = Owned(xcb_translate_coordinates_reply(c_, p.corner, nullptr));
      // A hidden dock is still listed as a panel, though it takes no space. Viewable means that
      // its ancestors are mapped too.
      panels.push_back(p.window);
      if (!attributes || !geometry || !corner || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        continue;
      }
      const Rect dock{corner->dst_x, corner->dst_y, corner->dst_x + geometry->width,
                      corner->dst_y + geometry->height};
      if (const auto strut = StrutOfDock(dock, root_width_, root_height_)) struts.push_back(*strut);
    }
  }

  Connection& x_;
  xcb_connection_t* c_;
  int root_width_, root_height_;
  std::unordered_set<xcb_window_t> seen_;
  std::vector<xcb_window_t> docks_;  // docks without a strut
};

// Takes the first monitor until a primary one turns up: of A, B and C with B primary, A is
// replaced by B and the loop ends; with no primary, A stays. Without RandR or monitors the result
// is absent and `name` is left untouched.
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

// What IsExtentsNotify looks for, handed through Xlib as an untyped pointer, so it must live until
// the check returns.
struct ExtentsOf {
  Window window;
  Atom property;
};

// Xlib runs this on queued events while it holds the display, so it must not call Xlib itself.
Bool IsExtentsNotify(Display*, XEvent* event, XPointer arg) {
  const auto* wanted = reinterpret_cast<const ExtentsOf*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == wanted->window &&
         event->xproperty.atom == wanted->property;
}

// The property lists left, right, top, bottom, while Rect takes left, top, right, bottom, hence
// the swapped middle items. These are border widths, not coordinates.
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

PrimaryMonitor ReadPrimaryMonitor(Connection& x, std::span<const Rect> ipc_work_areas,
                                  int least_height) {
  // Windows come and go while we read theirs: a window just destroyed reads as nothing.
  ErrorTrap trap(x.display());
  Window root_return = 0;
  int left = 0, top = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  // Asks the server, since the size Xlib keeps from connecting can be out of date after a change
  // of resolution.
  XGetGeometry(x.display(), x.root(), &root_return, &left, &top, &width, &height, &border, &depth);
  DesktopFacts facts;
  facts.root_width = static_cast<int>(width);
  facts.root_height = static_cast<int>(height);
  PrimaryMonitor primary;
  facts.monitor = ReadPrimaryGeometry(x, &primary.name);
  DockScan(x, facts.root_width, facts.root_height).Run(facts.struts, primary.panels);
  // Needs the scan's result: the window manager's own work area is read just when no strut was
  // found.
  if (facts.struts.empty()) facts.ewmh_work_area = ReadWorkArea(x);
  facts.ipc_work_areas.assign(ipc_work_areas.begin(), ipc_work_areas.end());
  const MonitorAreas areas = ChooseAreas(facts, least_height);
  primary.geometry = areas.geometry;
  primary.work_area = areas.work_area;
  return primary;
}

// Reads the property afresh, because the copy Xlib keeps dates from when the display was opened.
std::string ReadResources(Connection& x) {
  const Property resources(x.display(), x.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, 1 << 18);
  return std::string(resources.Text());
}

// The environment goes before the root window's property, and an empty variable counts as unset.
// The read is bounded by the longest path a socket address can hold.
std::string IpcSocketPath(Connection& x) {
  for (const char* name : {"SWAYSOCK", "I3SOCK"}) {
    const char* path = std::getenv(name);
    if (path != nullptr && *path != '\0') return path;
  }
  const Property path(x.display(), x.root(), x.atoms().i3_socket_path, x.atoms().utf8_string, 8,
                      sizeof(sockaddr_un::sun_path));
  return std::string(path.Text());
}

ScaleSettings ReadScaleSettings(Connection& x, int least_height) {
  ScaleSettings settings;
  settings.screen_scale_factors = Environment("QT_SCREEN_SCALE_FACTORS");
  settings.scale_factor = Environment("QT_SCALE_FACTOR");
  settings.gdk_scale = Environment("GDK_SCALE");
  settings.resources = ReadResources(x);
  // Passed over as the figures pass it over, when it cannot hold a fighter at one game pixel
  // a device pixel.
  const PrimaryMonitor primary = ReadPrimaryMonitor(x, {}, least_height);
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
  // Sent now, while the window is there: a box may be gone before anything else is sent here.
  XSelectInput(display, window, NoEventMask);
  XFlush(display);
  return frame;
}

// Appends the states the window lacks and keeps the others. The request may stay in the buffer, so
// the caller has to flush or sync.
void AddStates(Connection& x, unsigned long window, std::span<const unsigned long> states) {
  const Atom state = x.atoms().net_wm_state;
  const Property present(x.display(), window, state, XA_ATOM, 32, kMaxItems);
  std::vector<Atom> missing;
  for (const unsigned long atom : states) {
    if (!Holds(present.Longs(), atom)) missing.push_back(atom);
  }
  if (missing.empty()) return;
  // For format 32 Xlib expects an array of long, which is the size of Atom, so the vector can be
  // passed as it is.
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

// The decorations flag is set in both cases, so 0 asks for no decorations. Functions of 0 leave
// their flag out (flags 2 rather than 3), and the window manager then keeps its default functions.
void SetMotifHints(Connection& x, unsigned long window, long functions, long decorations) {
  // Flags, functions, decorations, input mode, status.
  constexpr long kFunctionsGiven = 1, kDecorationsGiven = 2;
  const long hints[5] = {kDecorationsGiven | (functions != 0 ? kFunctionsGiven : 0), functions,
                         decorations, 0, 0};
  const Atom atom = x.atoms().motif_wm_hints;
  XChangeProperty(x.display(), window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
}

// Without Closable::Yes, moving is the one function granted, which asks the window manager not to
// offer closing.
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

// clang-format off
// The forms first: Xlib's macros (None, Bool) would break them.
#include "platform/x11/figures_state.h"
// clang-format on

#include <X11/Xatom.h>

#include <algorithm>
#include <utility>

namespace platform::x11 {

// Clearing the client_mask bits of an X id leaves the base of the client that created it, so
// windows of connections registered through SetOwnClient count too. With mask 0x1fffff, 0x2400007
// gives 0x2400000. A zero mask skips this test.
bool Figures::State::Ours(Window window) const {
  if (by_window.count(window) || own_frames.count(window)) return true;
  if (client_mask == 0) return false;
  const unsigned long base = window & ~client_mask;
  return std::find(own_clients.begin(), own_clients.end(), base) != own_clients.end();
}

bool Figures::State::UnderFullScreen(const Figure& figure) const {
  if (fullscreen_top == 0) return false;
  const Rect& a = fullscreen_area;
  // The figure's size is in game pixels and is scaled first. Edges that only touch do not overlap:
  // a figure at x 1920 is clear of an area whose right is 1920.
  return figure.x < a.right && figure.x + figure.width * style.scale > a.left &&
         figure.y < a.bottom && figure.y + figure.height * style.scale > a.top;
}

void Figures::State::FollowFullScreen() {
  fullscreen_area = {};
  if (fullscreen_top != 0) {
    ErrorTrap trap(display);
    Window root_return = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth_return = 0;
    if (XGetGeometry(display, fullscreen_top, &root_return, &x, &y, &width, &height, &border,
                     &depth_return)) {
      // XGetGeometry leaves the border out of the size: 1920 wide with a border of 2 at x 0 ends
      // at 1924. If the call fails, the area stays empty.
      fullscreen_area = {x, y, x + static_cast<int>(width + 2 * border),
                         y + static_cast<int>(height + 2 * border)};
    }
  }
  // With the next changes, once the figures' places are sent.
  for (auto& [form, figure] : figures) figure->pending |= kVisibility;
}

void Figures::State::Raise(Figure& figure) {
  if (fullscreen_top == 0) {
    XRaiseWindow(display, figure.window);
    return;
  }
  XWindowChanges below{};
  below.sibling = fullscreen_top;
  below.stack_mode = Below;
  XConfigureWindow(display, figure.window, CWSibling | CWStackMode, &below);
}

// Lowest first, as each Raise lands above the one before, whether at the very top or directly
// below the full-screen window: orders 3, 1, 2 are raised as 1, 2, 3.
void Figures::State::RaiseInStackOrder(std::vector<Figure*> some) {
  std::sort(some.begin(), some.end(), [](const Figure* a, const Figure* b) {
    return a->form->StackOrder() < b->form->StackOrder();
  });
  for (Figure* figure : some) {
    if (figure->mapped) Raise(*figure);
  }
}

void Figures::State::RestackAll() {
  std::vector<Figure*> all;
  for (auto& [form, figure] : figures) all.push_back(figure.get());
  RaiseInStackOrder(std::move(all));
}

// Climbs parent by parent to the child of the root, which Raise needs since X restacks only
// against a sibling. Gives 0 when a window vanishes on the way.
Window Figures::State::TopLevelOf(Window window) {
  for (;;) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root_return, &parent, &children, &count)) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

void Figures::State::UpdateActive() {
  Window top = 0;
  {
    // Other programs' windows, which may be gone by now: the one that was active most often
    // is, when closing it is what made another one active.
    ErrorTrap trap(display);
    const Window now = static_cast<Window>(
        Property(display, root, atoms.net_active_window, XA_WINDOW, 32, 1).First().value_or(0));
    const auto watched = [this](Window window) { return window != 0 && !Ours(window); };
    if (now != active) {
      const long panel = StructureNotifyMask | PropertyChangeMask;
      // XSelectInput replaces our whole mask on a window, so a panel must be given its own events
      // again when it stops being active.
      if (watched(active))
        XSelectInput(display, active, panels.count(active) ? panel : NoEventMask);
      active = now;
      if (watched(active)) {
        XSelectInput(display, active, panels.count(active) ? panel : PropertyChangeMask);
      }
    }
    // While one of our own windows is active, top stays 0 and the figures are no longer kept below
    // a full-screen window.
    if (watched(active)) {
      const Property states(display, active, atoms.net_wm_state, XA_ATOM, 32, 64);
      if (Holds(states.Longs(), atoms.net_wm_state_fullscreen)) top = TopLevelOf(active);
    }
  }
  if (top == fullscreen_top) return;
  fullscreen_top = top;
  if (fullscreen_top != 0) {
    RestackAll();
  } else {
    covered = true;  // back on top at the next tick
  }
  FollowFullScreen();
}

// Our own windows are passed over: otherwise the restacking done by KeepOnTop could set covered
// again and keep itself going.
void Figures::State::OnRootChild(Window event_window, Window child, bool desktop_may_change) {
  if (event_window != root || Ours(child)) return;
  covered = true;
  // Without a window manager's client list, a new panel shows only this way.
  if (desktop_may_change) DesktopChanged();
}

void Figures::State::OnReparent(const XReparentEvent& reparent) {
  // A window manager frames our dialogs; their frames are ours too.
  if (Ours(reparent.window) && reparent.parent != root) own_frames.insert(reparent.parent);
}

void Figures::SetOwnClient(unsigned long resource_base, unsigned long resource_mask) {
  state_->client_mask = resource_mask;
  state_->own_clients.push_back(resource_base & ~resource_mask);
}

bool Figures::Owns(unsigned long window) const {
  return state_->Ours(window);
}

// However many changes came since the last call, they cost one restack. Under a full-screen window
// the mark is dropped without raising; UpdateActive sets it again when that window goes.
void Figures::KeepOnTop() {
  State& s = *state_;
  if (!s.covered) return;
  s.covered = false;
  if (s.fullscreen_top == 0) s.RestackAll();
}

}  // namespace platform::x11

// clang-format off
// The forms first: Xlib's macros (None, Bool) would break them.
#include "platform/x11/figures_state.h"
// clang-format on

#include <X11/extensions/Xrandr.h>

namespace platform::x11 {

void Figures::State::DesktopChanged() {
  if (input.desktop_changed) input.desktop_changed();
}

void Figures::State::OnDestroy(const XDestroyWindowEvent& destroyed) {
  own_frames.erase(destroyed.window);
  if (panels.erase(destroyed.window)) DesktopChanged();
}

void Figures::State::OnProperty(const XPropertyEvent& property) {
  const Window window = property.window;
  const Atom atom = property.atom;
  if ((window == root && atom == atoms.net_active_window) ||
      (window == active && atom == atoms.net_wm_state)) {
    UpdateActive();
  }
  if ((window == root && (atom == atoms.net_workarea || atom == atoms.net_client_list)) ||
      (panels.count(window) &&
       (atom == atoms.net_wm_strut || atom == atoms.net_wm_strut_partial))) {
    DesktopChanged();
  }
}

void Figures::State::WatchDesktop() {
  int randr_error_base = 0;
  if (!XRRQueryExtension(display, &randr_event_base, &randr_error_base)) {
    randr_event_base = -1;
    return;
  }
  XRRSelectInput(display, root,
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

bool Figures::State::HandleDesktopEvent(XEvent& event) {
  if (randr_event_base < 0 || (event.type != randr_event_base + RRScreenChangeNotify &&
                               event.type != randr_event_base + RRNotify)) {
    return false;
  }
  XRRUpdateConfiguration(&event);
  DesktopChanged();
  return true;
}

void Figures::WatchPanels(const std::vector<unsigned long>& windows) {
  State& s = *state_;
  for (Window window : windows) {
    if (!s.panels.insert(window).second) continue;
    // Another program's window, read on another connection: it may be gone by now (tint2 makes
    // its panel again for a new screen). Then there is nothing to watch, its number may come
    // back on a new window, and the desktop just read may still count it.
    ErrorTrap trap(s.display);
    XSelectInput(s.display, window, PropertyChangeMask | StructureNotifyMask);
    if (trap.Failed()) {
      s.panels.erase(window);
      s.DesktopChanged();
    }
  }
}

}  // namespace platform::x11

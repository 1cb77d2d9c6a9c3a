// clang-format off
// The forms first: Xlib's macros (None, Bool) would break them.
#include "platform/x11/figures_state.h"
// clang-format on

#include <X11/extensions/Xfixes.h>

#include <string>

namespace platform::x11 {

// A base of -1 marks XFixes as absent, and HandleCompositorEvent then declines every event.
void Figures::State::WatchCompositor(int screen) {
  int xfixes_error_base = 0;
  if (!XFixesQueryExtension(display, &xfixes_event_base, &xfixes_error_base)) {
    xfixes_event_base = -1;
    return;
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  // The compositor of screen 0 owns the selection _NET_WM_CM_S0. The three masks cover a new
  // owner, a destroyed owner window and a closed client, so its end is noticed as well as its
  // start.
  XFixesSelectSelectionInput(display, root, XInternAtom(display, name.c_str(), False),
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
}

bool Figures::State::HandleCompositorEvent(const XEvent& event) {
  if (xfixes_event_base < 0 || event.type != xfixes_event_base + XFixesSelectionNotify) {
    return false;
  }
  // Only the time is noted here; OnCompositorChanged does the rebuilding.
  compositor_settling.Changed(QuietTime::Clock::now());
  return true;
}

void Figures::State::OnCompositorChanged() {
  for (auto& [form, figure] : figures) {
    if (focus_holder == figure.get()) focus_holder = nullptr;
    // Erased while figure->window still names the old window, before Destroy and CreateWindow
    // replace it.
    by_window.erase(figure->window);
    Destroy(*figure);
    figure->picture.Invalidate();
    CreateWindow(*figure);
  }
  covered = true;
}

}  // namespace platform::x11

#include "platform/x11/single_instance.h"

#include <X11/Xlib.h>

#include "platform/x11/display.h"

namespace platform::x11 {

bool ClaimDisplay(Connection& x11) {
  Display* display = x11.display();
  const Atom name = XInternAtom(display, "_GOROTTA_GAME", False);
  // Unmapped, never seen: it only names the owner.
  const Window owner = XCreateWindow(display, x11.root(), -1, -1, 1, 1, 0, CopyFromParent,
                                     InputOnly, CopyFromParent, 0, nullptr);
  // Looking and taking under a grab, so that of two games started together only one takes
  // it; a selection set without looking would take it from a game already running.
  XGrabServer(display);
  const bool free = XGetSelectionOwner(display, name) == None;
  if (free) XSetSelectionOwner(display, name, owner, CurrentTime);
  XUngrabServer(display);
  const bool claimed = free && XGetSelectionOwner(display, name) == owner;
  if (!claimed) XDestroyWindow(display, owner);
  XFlush(display);
  return claimed;
}

}  // namespace platform::x11

#include "platform/x11/input_focus.h"

#include <X11/Xlib.h>

#include "platform/x11/display.h"

namespace platform::x11 {

unsigned long FocusedWindow(Connection& x) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(x.display(), &focus, &revert);
  return focus == PointerRoot || focus == x.root() ? None : focus;
}

}  // namespace platform::x11

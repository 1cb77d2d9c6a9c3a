/*
 * Talks to the X server through Xlib alone: opens a display, reads the work area from the root
 * window and marks a window to stay out of taskbar and pager. Property reads go through ReadLongs,
 * which reports a count of 0 for a property that is missing or of another type, so callers test
 * the count before they touch the data.
 */
#include "platform/qt/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform::qt::x11 {

namespace {

// One property of `window` as 32-bit items; the caller frees `*data` with XFree.
unsigned long ReadLongs(Display* display, Window window, const char* name, Atom type,
                        unsigned char** data) {
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  *data = nullptr;
  const Atom property = XInternAtom(display, name, False);
  // A missing property or one of another type still returns Success, so the type and format are
  // tested as well. At most 1024 items are read.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format,
                         &count, &remaining, data) != Success ||
      actual_type != type || format != 32) {
    // On a type mismatch Xlib may still have allocated a buffer.
    if (*data != nullptr) XFree(*data);
    *data = nullptr;
    return 0;
  }
  return count;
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

std::optional<Rect> ReadWorkArea(_XDisplay* display) {
  const Window root = DefaultRootWindow(display);
  unsigned char* data = nullptr;
  unsigned long desktop = 0;
  // Without this property the first desktop's area is used.
  if (ReadLongs(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, &data) > 0) {
    desktop = static_cast<unsigned long>(reinterpret_cast<const long*>(data)[0]);
  }
  if (data != nullptr) XFree(data);

  const unsigned long count = ReadLongs(display, root, "_NET_WORKAREA", XA_CARDINAL, &data);
  std::optional<Rect> area;
  // Each desktop has four values: x, y, width, height. The index is held to the last group
  // published: desktop 3 with only 4 values gives min(3, 0), the first group.
  if (count >= 4) {
    // Xlib hands 32-bit items over as longs.
    const long* values = reinterpret_cast<const long*>(data) + 4 * std::min(desktop, count / 4 - 1);
    // Sizes become exclusive edges: 0, 30, 1920, 1050 turns into 0, 30, 1920, 1080.
    area = Rect{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                static_cast<int32_t>(values[0] + values[2]),
                static_cast<int32_t>(values[1] + values[3])};
  }
  if (data != nullptr) XFree(data);
  return area;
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
  // Only absent atoms are collected, so a second call appends nothing. With a count of 0 the
  // searched range is empty and both are missing.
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

void Flush(_XDisplay* display) {
  if (display != nullptr) XFlush(display);
}

int ConnectionFd(_XDisplay* display) {
  return ConnectionNumber(display);
}

}  // namespace platform::qt::x11

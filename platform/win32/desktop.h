#pragma once

#include "platform/geometry.h"

namespace platform::win32 {

// The primary monitor in device pixels of the virtual screen, its work area (what the taskbar
// and docked bars leave), and its density in dots per inch (96 unscaled).
struct PrimaryMonitor {
  Rect geometry{0, 0, 1024, 768};
  Rect work_area{0, 0, 1024, 728};
  int dpi = 96;
};

PrimaryMonitor ReadPrimaryMonitor();

// The frame of a dialog window (caption, borders) at `dpi`: left, top, right, bottom widths.
Rect DialogFrame(int dpi);

// The dialog window's styles, so that its frame and its window agree.
unsigned long DialogStyle();
unsigned long DialogExStyle();

}  // namespace platform::win32

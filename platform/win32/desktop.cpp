/*
 * Reads the primary monitor's figures and works out how much a dialog's frame adds around its
 * client area. Where a Windows call fails, a simpler call or the defaults of PrimaryMonitor stand
 * in.
 */
#include "platform/win32/desktop.h"

#include <windows.h>

// Needs the types of <windows.h>.
#include <shellscalingapi.h>

namespace platform::win32 {

namespace {

Rect FromRECT(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

PrimaryMonitor ReadPrimaryMonitor() {
  PrimaryMonitor primary;
  // The primary monitor is the one whose corner is the virtual screen's origin.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    primary.geometry = FromRECT(info.rcMonitor);
    primary.work_area = FromRECT(info.rcWork);
  } else {
    RECT work;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) primary.work_area = FromRECT(work);
    primary.geometry = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  UINT dpi_x = 0, dpi_y = 0;
  if (monitor != nullptr && GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y) == S_OK &&
      dpi_y > 0) {
    primary.dpi = static_cast<int>(dpi_y);
  }
  return primary;
}

unsigned long DialogStyle() {
  return WS_POPUP | WS_CAPTION | WS_SYSMENU;
}

unsigned long DialogExStyle() {
  return WS_EX_DLGMODALFRAME;
}

// Grows a 100 by 100 client rectangle by the frame and measures the overhang on each side: edges
// at -8 and 108 give 8 on the left and 8 on the right. The size itself cancels out.
Rect DialogFrame(int dpi) {
  RECT r{0, 0, 100, 100};
  if (!AdjustWindowRectExForDpi(&r, DialogStyle(), FALSE, DialogExStyle(),
                                static_cast<UINT>(dpi))) {
    // This fallback takes no account of `dpi`.
    AdjustWindowRectEx(&r, DialogStyle(), FALSE, DialogExStyle());
  }
  return {-r.left, -r.top, r.right - 100, r.bottom - 100};
}

}  // namespace platform::win32

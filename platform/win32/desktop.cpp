#include "platform/win32/desktop.h"

#include <windows.h>

namespace platform::win32 {

namespace {

Rect FromRECT(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The density functions came with Windows 8.1 and 10: looked up when they are first needed, so
// that the program starts on Windows 7 SP1, where the system's density stands in for them.
template <typename Function>
Function SystemFunction(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

GetDpiForMonitorFunction GetDpiForMonitorIfAny() {
  // Only from the system folder; Windows 7 without its loader update refuses the flag, and has
  // no shcore.dll anyway.
  static const auto function = SystemFunction<GetDpiForMonitorFunction>(
      LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "GetDpiForMonitor");
  return function;
}

AdjustWindowRectExForDpiFunction AdjustWindowRectExForDpiIfAny() {
  static const auto function = SystemFunction<AdjustWindowRectExForDpiFunction>(
      GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi");
  return function;
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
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
  const auto get_dpi = GetDpiForMonitorIfAny();
  if (monitor != nullptr && get_dpi != nullptr &&
      get_dpi(monitor, kEffectiveDpi, &dpi_x, &dpi_y) == S_OK && dpi_y > 0) {
    primary.dpi = static_cast<int>(dpi_y);
  } else {
    primary.dpi = SystemDpi();
  }
  return primary;
}

unsigned long DialogStyle() {
  return WS_POPUP | WS_CAPTION | WS_SYSMENU;
}

unsigned long DialogExStyle() {
  return WS_EX_DLGMODALFRAME;
}

Rect DialogFrame(int dpi) {
  RECT r{0, 0, 100, 100};
  const auto adjust = AdjustWindowRectExForDpiIfAny();
  if (adjust == nullptr ||
      !adjust(&r, DialogStyle(), FALSE, DialogExStyle(), static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&r, DialogStyle(), FALSE, DialogExStyle());
  }
  return {-r.left, -r.top, r.right - 100, r.bottom - 100};
}

}  // namespace platform::win32

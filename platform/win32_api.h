#pragma once

// The Win32 names the game and the sprite library are written against, served by the forms
// runtime. For game/, rgn/ and their tests only: these names are Win32's own, so this header
// never meets <windows.h>, and no backend includes it.

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"
#include "platform/picture.h"
#include "platform/region.h"

namespace platform {

using HRGN = RegionHandle;
using HWND = WindowHandle;
using HDC = SurfaceHandle;

constexpr Color RGB(int r, int g, int b) {
  return MakeColor(r, g, b);
}

struct XFORM {
  float eM11, eM12, eM21, eM22, eDx, eDy;
};

// The RGNDATA layout: a 32-byte header, then nCount rectangles of 16 bytes.
struct RGNDATAHEADER {
  uint32_t dwSize;
  uint32_t iType;
  uint32_t nCount;
  uint32_t nRgnSize;
  Rect rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);
static_assert(sizeof(Rect) == 16);

inline constexpr uint32_t RDH_RECTANGLES = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int ERROR_REGION = 0;  // Win32 calls this ERROR
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// Builds a region from an RGNDATA record of `count` bytes. Refuses (returns 0) a record whose
// header size is not 32, whose type is not RDH_RECTANGLES, or whose rectangles do not fit in
// `count` bytes. Only identity transforms are supported; any other is refused.
HRGN ExtCreateRegion(const XFORM* transform, uint32_t count, const void* data);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
bool DeleteObject(HRGN region);
// On success the window takes the region: the handle is no longer live.
int SetWindowRgn(HWND window, HRGN region, bool redraw);
int GetWindowRgn(HWND window, HRGN region);
// Sets the clip of a drawing surface to a copy of the region, or removes it with 0.
int SelectClipRgn(HDC dc, HRGN region);

inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CYFULLSCREEN = 17;
int GetSystemMetrics(int index);

inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr uint32_t SWP_NOSIZE = 0x0001;
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
// Only what the game asks of it: raising a window to the top of the always-on-top band.
bool SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, uint32_t flags);

inline constexpr int VK_LEFT = kKeyLeft;
inline constexpr int VK_UP = kKeyUp;
inline constexpr int VK_RIGHT = kKeyRight;
inline constexpr int VK_DOWN = kKeyDown;
// Top bit while the key is down, lowest bit when it was pressed since its previous query.
int16_t GetAsyncKeyState(int vk);

// Sleeps on the backend's clock; events wait meanwhile.
void Sleep(int ms);

// The region behind a live handle, or null.
const Region* RegionOf(HRGN region);
// How many region handles are alive; tests use it to prove nothing leaks.
std::size_t LiveRegionHandles();

}  // namespace platform

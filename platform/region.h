#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Right and bottom are one past the last column and row.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

// A set of pixels kept as y-x banded rectangles: bands top to bottom, rectangles of a band
// left to right, no two rectangles overlapping or touching within a band, and no two
// adjacent bands with the same spans. Two equal pixel sets have equal rectangle lists.
class Region {
 public:
  Region() = default;
  static Region FromRects(std::span<const Rect> rects);

  const std::vector<Rect>& Rects() const { return rects_; }
  bool Empty() const { return rects_.empty(); }
  Rect Bounds() const;
  bool Contains(int x, int y) const;
  void Offset(int dx, int dy);
  Region Union(const Region& other) const;

  bool operator==(const Region&) const = default;

 private:
  std::vector<Rect> rects_;
};

// Handles in the style of the Win32 region functions. 0 is no handle.
using HRGN = uint32_t;
using HWND = uint32_t;
using HDC = uint32_t;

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
inline constexpr int RGN_AND = 1;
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

// The region behind a live handle, or null.
const Region* RegionOf(HRGN region);
// How many region handles are alive; tests use it to prove nothing leaks.
std::size_t LiveRegionHandles();

}  // namespace platform

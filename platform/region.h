#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace platform {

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

// Handles into the runtime's tables, in the style of Win32's. 0 is no handle.
using RegionHandle = uint32_t;
using WindowHandle = uint32_t;
using SurfaceHandle = uint32_t;

}  // namespace platform

#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/picture.h"

namespace platform {

// The sizes the program's icon comes in, as every window carries it and as it is installed (the
// installation adds a 256-pixel one and a scalable one).
inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128};

// `picture` (anything with width, height and At(x, y)) as a size x size square, never blurred:
// a size that is a whole multiple of a square picture's blows every pixel up into a square; a
// whole fraction of it keeps every n-th pixel of every n-th row, starting with the first. Any
// other size gets the largest whole multiple that fits, centred on the picture's own background
// (its top-left pixel), so that no pixel is ever invented or blended. Rows top first; empty
// when the picture does not fit at all.
template <class Source>
std::vector<uint32_t> IconAtSize(const Source& picture, int size) {
  const int width = picture.width, height = picture.height;
  if (size <= 0 || width <= 0 || height <= 0) return {};
  std::vector<uint32_t> out(static_cast<std::size_t>(size) * size, picture.At(0, 0));
  if (width == height && width % size == 0) {
    const int step = width / size;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        out[static_cast<std::size_t>(y) * size + x] = picture.At(x * step, y * step);
    return out;
  }
  const int factor = std::max(1, std::min(size / width, size / height));
  if (width * factor > size || height * factor > size) return {};
  const int left = (size - width * factor) / 2;
  const int top = (size - height * factor) / 2;
  for (int y = 0; y < height * factor; ++y)
    for (int x = 0; x < width * factor; ++x)
      out[static_cast<std::size_t>(top + y) * size + left + x] = picture.At(x / factor, y / factor);
  return out;
}

// IconAtSize as 0xAARRGGBB, the layout PNG, _NET_WM_ICON and Qt's ARGB32 take, with the
// picture's background see-through, as the figures' windows are cut.
template <class Source>
std::vector<uint32_t> IconArgbAtSize(const Source& picture, int size) {
  std::vector<uint32_t> pixels = IconAtSize(picture, size);
  if (pixels.empty()) return pixels;
  const Color background = picture.At(0, 0);
  for (uint32_t& p : pixels) {
    p = p == background
            ? 0u
            : 0xFF000000u | static_cast<uint32_t>(RedOf(p)) << 16 |
                  static_cast<uint32_t>(GreenOf(p)) << 8 | static_cast<uint32_t>(BlueOf(p));
  }
  return pixels;
}

}  // namespace platform

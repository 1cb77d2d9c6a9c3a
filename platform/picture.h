#pragma once

#include <cstdint>

namespace platform {

// A colour as 0x00BBGGRR, the layout Win32's RGB() builds.
using Color = uint32_t;

// A component given outside 0..255 counts as the nearest end.
constexpr Color MakeColor(int r, int g, int b) {
  auto clamp = [](int c) { return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c)); };
  return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}
constexpr int RedOf(Color c) {
  return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(Color c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(Color c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

// The desktop's own colour for text in windows, chosen by the backend when it draws; encoded
// the way the forms runtime has always marked a system colour, with the top bit set.
constexpr Color kWindowTextColor = 0x80000008;

// A picture held as constant data: row-major, top row first, one Color per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  const Color* pixels = nullptr;

  Color At(int x, int y) const { return pixels[y * width + x]; }
};

}  // namespace platform

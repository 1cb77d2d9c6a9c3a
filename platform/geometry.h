#pragma once

#include <cstdint>

namespace platform {

// Right and bottom are one past the last column and row.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

}  // namespace platform

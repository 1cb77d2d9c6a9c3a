/*
 * Converts a monitor's device pixels to whole game pixels for a scale of at least 1, and picks
 * such a scale from a density factor or a layout's size.
 */
#include "platform/native/display_scale.h"

#include <algorithm>
#include <cmath>

namespace platform {

// At scale 3, a height of 1080 and a work area bottom of 1040 give offset_y 1040 - 346 * 3 = 2 and
// a height of 1078 / 3 = 359.
ScaledScreen ScaleDown(int scale, int width, int height, const Rect& work_area) {
  // Plain division rounds toward zero, which is wrong for negative coordinates: at scale 2, -3
  // must give -2.
  const auto floor_div = [scale](int value) {
    return value >= 0 ? value / scale : -((-value + scale - 1) / scale);
  };
  const auto ceil_div = [&](int value) { return -floor_div(-value); };
  ScaledScreen screen;
  // The ground line first: the work area's bottom is a whole game pixel away from the offset.
  screen.offset_y = work_area.bottom - floor_div(work_area.bottom) * scale;
  screen.width = width / scale;
  screen.height = floor_div(height - screen.offset_y);
  // Inside the device work area, never beyond it.
  screen.work_area = {ceil_div(work_area.left), ceil_div(work_area.top - screen.offset_y),
                      floor_div(work_area.right), floor_div(work_area.bottom)};
  return screen;
}

ScreenInfo ScreenInfoOf(const ScaledScreen& screen, const Rect& dialog_frame) {
  ScreenInfo info;
  info.twips_per_pixel_x = 15;
  info.twips_per_pixel_y = 15;
  info.width_px = screen.width;
  info.height_px = screen.height;
  info.work_area = screen.work_area;
  info.dialog_frame = dialog_frame;
  return info;
}

int WholeScale(double factor) {
  return std::max(1, static_cast<int>(std::lround(factor)));
}

int LargestScale(int work_width, int work_height, int layout_width, int layout_height) {
  // A layout without a size would divide by zero below.
  if (layout_width <= 0 || layout_height <= 0) return 1;
  return std::max(1, std::min(work_width / layout_width, work_height / layout_height));
}

}  // namespace platform

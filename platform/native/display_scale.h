#pragma once

#include "platform/backend.h"
#include "platform/geometry.h"

namespace platform {

// A monitor and its work area (relative to the monitor's corner) in device pixels, seen in the
// game's pixels at `scale`. A game pixel y lands at device y * scale + offset_y, so that a form
// whose bottom is the work area's bottom ends exactly on the device work area's bottom edge.
struct ScaledScreen {
  int width = 0, height = 0;
  Rect work_area;
  int offset_y = 0;
};

ScaledScreen ScaleDown(int scale, int width, int height, const Rect& work_area);

// What the runtime is told of such a monitor: 15 twips a pixel on both axes, the classic 96-dpi
// factor, whatever the monitor's density (the game's distances and pictures are made in pixels
// at that factor); `dialog_frame` in the game's pixels.
ScreenInfo ScreenInfoOf(const ScaledScreen& screen, const Rect& dialog_frame);

// The figures scale by whole pixels: the whole number nearest a desktop's scale factor (its
// density over 96 dpi), and at least 1.
int WholeScale(double factor);

// The largest scale at which a layout of `layout_width` x `layout_height` game pixels (a
// bout's, see GameTraits) still fits a work area of `work_width` x `work_height` device pixels;
// at least 1.
int LargestScale(int work_width, int work_height, int layout_width, int layout_height);

}  // namespace platform

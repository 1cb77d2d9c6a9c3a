#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/region.h"

namespace platform {

// What the desktop says about its density, in the order it is asked: the environment's
// QT_SCREEN_SCALE_FACTORS, QT_SCALE_FACTOR and GDK_SCALE (absent when unset), then the root
// window's RESOURCE_MANAGER text for Xft.dpi.
struct ScaleSettings {
  std::optional<std::string> screen_scale_factors = {};
  std::optional<std::string> scale_factor = {};
  std::optional<std::string> gdk_scale = {};
  std::string resources = {};
  // The primary monitor's name, for a QT_SCREEN_SCALE_FACTORS list of name=factor items.
  std::string primary_name = {};
};

// The whole number of device pixels to one of the game's, each way, and what to tell the
// user about how it was reached (empty when there is nothing to say).
struct ScaleChoice {
  int scale = 1;
  std::string note;
};

ScaleChoice ChooseScale(const ScaleSettings& settings);

// A monitor and its work area (relative to the monitor's corner) in device pixels, seen in the
// game's pixels at `scale`. A game pixel y lands at device y * scale + offset_y, so that a form
// whose bottom is the work area's bottom ends exactly on the device work area's bottom edge.
struct ScaledScreen {
  int width = 0, height = 0;
  Rect work_area;
  int offset_y = 0;
};

ScaledScreen ScaleDown(int scale, int width, int height, const Rect& work_area);

}  // namespace platform

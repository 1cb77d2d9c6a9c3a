#pragma once

#include <optional>
#include <string>

namespace platform::x11 {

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
  // The size of its work area in device pixels.
  int work_width = 0, work_height = 0;
};

// The whole number of device pixels to one of the game's, each way, and what to tell the
// user about how it was reached (empty when there is nothing to say).
struct ScaleChoice {
  int scale = 1;
  std::string note;
};

// At most `largest_scale` (see LargestScale), whatever the settings ask: a larger factor
// is taken as that, and said.
ScaleChoice ChooseScale(const ScaleSettings& settings, int largest_scale);

}  // namespace platform::x11

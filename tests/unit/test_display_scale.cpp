// The screen seen at a whole-number scale, and the largest scale at which the game fits.

#include <gtest/gtest.h>

#include "platform/native/display_scale.h"

namespace {

using platform::LargestScale;
using platform::Rect;
using platform::ScaleDown;

struct ScreenCase {
  const char* what;
  int scale, width, height;
  Rect work_area;
  int game_width, game_height;
  Rect game_work_area;
  int offset_y;
};

TEST(DisplayScale, GroundLineLandsOnTheDevicePanelEdge) {
  const ScreenCase cases[] = {
      {"1x", 1, 1024, 768, {0, 0, 1024, 728}, 1024, 768, {0, 0, 1024, 728}, 0},
      {"2x, even panel", 2, 2048, 1536, {0, 0, 2048, 1476}, 1024, 768, {0, 0, 1024, 738}, 0},
      {"2x, odd ground", 2, 2048, 1536, {0, 0, 2048, 1505}, 1024, 767, {0, 0, 1024, 752}, 1},
      {"3x, ground 2 past", 3, 3840, 2160, {0, 0, 3840, 2120}, 1280, 719, {0, 0, 1280, 706}, 2},
      {"2x, panels on the left and top, odd",
       2,
       2049,
       1537,
       {41, 31, 2049, 1537},
       1024,
       768,
       {21, 15, 1024, 768},
       1},
  };
  for (const ScreenCase& c : cases) {
    const auto screen = ScaleDown(c.scale, c.width, c.height, c.work_area);
    EXPECT_EQ(screen.width, c.game_width) << c.what;
    EXPECT_EQ(screen.height, c.game_height) << c.what;
    EXPECT_EQ(screen.work_area, c.game_work_area) << c.what;
    EXPECT_EQ(screen.offset_y, c.offset_y) << c.what;
    // What a user sees: a form standing on the ground ends on the panel's edge, and the work
    // area in game pixels lies inside the device one.
    EXPECT_EQ(screen.work_area.bottom * c.scale + screen.offset_y, c.work_area.bottom) << c.what;
    EXPECT_GE(screen.work_area.top * c.scale + screen.offset_y, c.work_area.top) << c.what;
    EXPECT_GE(screen.work_area.left * c.scale, c.work_area.left) << c.what;
    EXPECT_LE(screen.work_area.right * c.scale, c.work_area.right) << c.what;
    EXPECT_LE(screen.height * c.scale + screen.offset_y, c.height) << c.what;
  }
}

TEST(DisplayScale, LargestScaleFitsTheLayoutIntoTheWorkArea) {
  struct {
    int work_width, work_height, layout_width, layout_height, largest;
  } const cases[] = {
      {1024, 728, 78, 60, 12},                            // the height decides
      {3840, 2120, 78, 60, 35}, {800, 4000, 78, 60, 10},  // the width decides
      {60, 50, 78, 60, 1},                                // not even once: still 1
      {0, 0, 78, 60, 1},        {-5, 728, 78, 60, 1},
      {1024, 728, 0, 0, 1},     {32767, 32767, 1, 1, 32767},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LargestScale(c.work_width, c.work_height, c.layout_width, c.layout_height), c.largest)
        << c.work_width << "x" << c.work_height << " for " << c.layout_width << "x"
        << c.layout_height;
  }
}

}  // namespace

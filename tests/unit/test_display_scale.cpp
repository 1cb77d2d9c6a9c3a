// The figures' whole-number scale from the desktop's settings, and the screen seen at it.

#include <gtest/gtest.h>

#include "platform/display_scale.h"

namespace {

using platform::ChooseScale;
using platform::Rect;
using platform::ScaleDown;
using platform::ScaleSettings;

struct ScaleCase {
  const char* what;
  ScaleSettings settings;
  int scale;
  const char* note;  // a part of the note, or "" for none
};

TEST(DisplayScale, ChosenFromTheDesktopsSettingsInOrder) {
  const ScaleCase cases[] = {
      {"nothing set", {}, 1, ""},
      {"Xft.dpi 192", {.resources = "Xft.antialias:\t1\nXft.dpi:\t192\n"}, 2, ""},
      {"Xft.dpi 96", {.resources = "Xft.dpi: 96"}, 1, ""},
      {"Xft.dpi 144 rounds up", {.resources = "Xft.dpi:\t144\n"}, 2, ""},
      {"Xft.dpi 40 is still 1", {.resources = "Xft.dpi:\t40\n"}, 1, ""},
      {"Xft.dpi 288", {.resources = "Xft.dpi:\t288\n"}, 3, ""},
      {"Xft.dpi not a number", {.resources = "Xft.dpi:\tbig\n"}, 1, "Xft.dpi 'big'"},
      {"GDK_SCALE over Xft.dpi", {.gdk_scale = "2", .resources = "Xft.dpi:\t96\n"}, 2, ""},
      {"QT_SCALE_FACTOR over GDK_SCALE", {.scale_factor = "3", .gdk_scale = "2"}, 3, ""},
      {"QT_SCALE_FACTOR 1.5 is 2, said",
       {.scale_factor = "1.5"},
       2,
       "QT_SCALE_FACTOR scale 1.5 is used as 2"},
      {"QT_SCALE_FACTOR 1.25 is 1, said",
       {.scale_factor = "1.25"},
       1,
       "QT_SCALE_FACTOR scale 1.25 is used as 1"},
      {"QT_SCALE_FACTOR 0.5 is at least 1", {.scale_factor = "0.5"}, 1, "is used as 1"},
      {"QT_SCALE_FACTOR nonsense falls to GDK_SCALE",
       {.scale_factor = "x2", .gdk_scale = "2"},
       2,
       "QT_SCALE_FACTOR 'x2' is not a scale factor"},
      {"QT_SCALE_FACTOR negative", {.scale_factor = "-2"}, 1, "not a scale factor"},
      {"QT_SCREEN_SCALE_FACTORS first",
       {.screen_scale_factors = "2;1", .scale_factor = "3"},
       2,
       ""},
      {"QT_SCREEN_SCALE_FACTORS by the primary's name",
       {.screen_scale_factors = "HDMI-1=1;DP-1=2", .primary_name = "DP-1"},
       2,
       ""},
      {"QT_SCREEN_SCALE_FACTORS without the primary: the first",
       {.screen_scale_factors = "HDMI-1=3;DP-1=2", .primary_name = "eDP-1"},
       3,
       ""},
      {"QT_SCREEN_SCALE_FACTORS empty falls through",
       {.screen_scale_factors = "", .scale_factor = "2"},
       2,
       ""},
      {"QT_SCREEN_SCALE_FACTORS 2.5",
       {.screen_scale_factors = "2.5"},
       3,
       "QT_SCREEN_SCALE_FACTORS scale 2.5 is used as 3"},
  };
  for (const ScaleCase& c : cases) {
    const auto choice = ChooseScale(c.settings);
    EXPECT_EQ(choice.scale, c.scale) << c.what;
    if (*c.note == '\0') {
      EXPECT_EQ(choice.note, "") << c.what;
    } else {
      EXPECT_NE(choice.note.find(c.note), std::string::npos) << c.what << ": " << choice.note;
      EXPECT_EQ(choice.note.rfind("gorotta: ", 0), 0u) << c.what;
    }
  }
}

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

}  // namespace

// The figures' whole-number scale from the desktop's settings.

#include <gtest/gtest.h>

#include "platform/x11/parse/scale_settings.h"

namespace {

using platform::x11::ChooseScale;
using platform::x11::ScaleSettings;

// Feeds a table of desktop settings to ChooseScale and compares the whole-number scale and the
// note that comes with it. Each row sets just the settings it is about and leaves the others at
// their defaults, so a row with two settings shows which one wins. The loop at the end treats rows
// with and without a note differently.
struct ScaleCase {
  const char* what;
  ScaleSettings settings;
  int scale;
  const char* note;  // a part of the note, or "" for none
  // Rows that leave this out expect 3 at most, so the cap plays no part in them.
  int largest = 8;   // the largest scale at which the figures fit
};

TEST(ScaleSettings, ChosenFromTheDesktopsSettingsInOrder) {
  // The order is QT_SCREEN_SCALE_FACTORS, QT_SCALE_FACTOR, GDK_SCALE, then Xft.dpi, where 96 dpi
  // is scale 1: 144 / 96 = 1.5 gives 2, and 40 / 96 rounds to 0 but is raised to 1. Rounding a
  // factor is noted, rounding a dpi is not. The huge values guard the order of capping and
  // conversion: 4294967298 squeezed into 32 bits first would come out as 2, not 12.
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
      // Beyond what fits the screen: the largest that does, said once.
      {"QT_SCALE_FACTOR 1000", {.scale_factor = "1000"}, 12, "1000 is used as 12", 12},
      {"QT_SCALE_FACTOR 1e10", {.scale_factor = "1e10"}, 12, "1e+10 is used as 12", 12},
      {"QT_SCALE_FACTOR 2^32 + 2", {.scale_factor = "4294967298"}, 12, "is used as 12", 12},
      {"QT_SCALE_FACTOR 3e9", {.scale_factor = "3e9"}, 12, "is used as 12", 12},
      {"QT_SCALE_FACTOR 1e308", {.scale_factor = "1e308"}, 12, "is used as 12", 12},
      {"QT_SCALE_FACTOR inf", {.scale_factor = "inf"}, 1, "not a scale factor", 12},
      {"QT_SCALE_FACTOR 12.4 at a cap of 12", {.scale_factor = "12.4"}, 12, "is used as 12", 12},
      {"QT_SCALE_FACTOR 12 at the cap", {.scale_factor = "12"}, 12, "", 12},
      {"GDK_SCALE 1000", {.gdk_scale = "1000"}, 12, "GDK_SCALE scale 1000 is used as 12", 12},
      {"QT_SCREEN_SCALE_FACTORS H0=1000",
       {.screen_scale_factors = "H0=1000", .primary_name = "H0"},
       12,
       "QT_SCREEN_SCALE_FACTORS scale 1000 is used as 12",
       12},
      {"Xft.dpi 96000",
       {.resources = "Xft.dpi:\t96000\n"},
       12,
       "Xft.dpi 96000 is used as scale 12",
       12},
      {"2 on a screen that holds 1", {.scale_factor = "2"}, 1, "is used as 1", 1},
      {"a cap of 0 is 1", {.scale_factor = "3"}, 1, "is used as 1", 0},
  };
  for (const ScaleCase& c : cases) {
    const auto choice = ChooseScale(c.settings, c.largest);
    EXPECT_EQ(choice.scale, c.scale) << c.what;
    // An empty note needs its own exact check, since find("") succeeds in any string and would let
    // an unwanted note pass.
    if (*c.note == '\0') {
      EXPECT_EQ(choice.note, "") << c.what;
    } else {
      EXPECT_NE(choice.note.find(c.note), std::string::npos) << c.what << ": " << choice.note;
      // rfind from position 0 can match only at the very start, so this is a test for the prefix.
      EXPECT_EQ(choice.note.rfind("gorotta: ", 0), 0u) << c.what;
    }
  }
}

}  // namespace

// The primary monitor's work area from the panels' struts, on one or two monitors, and what is
// left of the monitor and its work area when the desktop says something impossible.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/x11/parse/work_area.h"

namespace {

using platform::Rect;
using platform::x11::ChooseAreas;
using platform::x11::DesktopFacts;
using platform::x11::Edge;
using platform::x11::MonitorWorkArea;
using platform::x11::Strut;

// Runs two tables of desktop layouts through the work-area code. The first gives MonitorWorkArea a
// monitor, the root's size, struts and a fallback; the second gives ChooseAreas all of the
// desktop's facts and also checks which monitor rectangle it settles on. Rectangles are left, top,
// right, bottom, with right and bottom exclusive, while a strut's span includes its last pixel: 0
// to 1023 covers a monitor 1024 wide.
struct Case {
  const char* what;
  Rect monitor;
  // A strut's depth counts from the root's edge, not the monitor's, so the expected values depend
  // on this size.
  int root_width, root_height;
  std::vector<Strut> struts;
  // Counts only when there is no strut at all: the row with a single strut of depth 0 expects the
  // whole monitor, not the fallback's 728.
  std::optional<Rect> fallback;
  Rect expected;
};

// Side by side: the primary 1024 x 768 on the left, a 1280 x 1024 one on its right.
constexpr Rect kLeft{0, 0, 1024, 768};
// 1024 + 1280 wide, and as tall as the taller monitor. The primary ends 256 pixels above the
// root's bottom, so a bottom strut has to be deeper than that to reach it.
constexpr int kWide = 2304, kTall = 1024;
// The same two the other way round.
constexpr Rect kRight{1280, 0, 2304, 768};

// A strut has to reach the monitor in depth and in span. At the bottom, kTall - 738 is 286 deep
// and starts at 1024 - 286 = 738, which takes 30 pixels off the primary; a depth of 30 starts at
// 994, below the primary's 768, and takes nothing even where its span crosses it. In the 2048 x
// 768 row the strut starts at 728, high enough, but its span of 1024 to 2047 misses the primary.
TEST(MonitorWorkArea, FromTheStrutsThatReachIntoTheMonitor) {
  // A strut that would leave nothing of the monitor is ignored: 1024 deep from the bottom reaches
  // y = 0, and 1064 deep from the left passes the primary's right edge at 1024, so both rows
  // expect the whole monitor.
  const Case cases[] = {
      {"one monitor, no panel", {0, 0, 1024, 768}, 1024, 768, {}, {}, {0, 0, 1024, 768}},
      {"no strut to read: the desktop's work area cut to the monitor",
       kLeft,
       kWide,
       kTall,
       {},
       Rect{0, 0, kWide, 728},
       {0, 0, 1024, 728}},
      {"no strut, a work area off the monitor",
       kLeft,
       kWide,
       kTall,
       {},
       Rect{1024, 0, kWide, 994},
       kLeft},
      {"one monitor, an old-style strut at the bottom",
       {0, 0, 1024, 768},
       1024,
       768,
       {{Edge::Bottom, 40, 0, 1023}},
       {},
       {0, 0, 1024, 728}},
      {"panel at the bottom of the primary, which is shorter",
       kLeft,
       kWide,
       kTall,
       {{Edge::Bottom, kTall - 738, 0, 1023}},
       {},
       {0, 0, 1024, 738}},
      {"panel at the bottom of the other monitor only",
       kLeft,
       kWide,
       kTall,
       {{Edge::Bottom, 30, 1024, kWide - 1}},
       Rect{0, 0, kWide, 994},
       kLeft},
      {"panel on the other monitor of the same height",
       kLeft,
       2048,
       768,
       {{Edge::Bottom, 40, 1024, 2047}},
       Rect{0, 0, 2048, 728},
       kLeft},
      {"an old-style strut of the other, taller monitor spans both",
       kLeft,
       kWide,
       kTall,
       {{Edge::Bottom, 30, 0, kWide - 1}},
       {},
       kLeft},
      {"panels at the bottom of both",
       kLeft,
       kWide,
       kTall,
       {{Edge::Bottom, kTall - 738, 0, 1023}, {Edge::Bottom, 40, 1024, kWide - 1}},
       {},
       {0, 0, 1024, 738}},
      {"panel on the left",
       kLeft,
       kWide,
       kTall,
       {{Edge::Left, 48, 0, 767}},
       {},
       {48, 0, 1024, 768}},
      {"panel on top", kLeft, kWide, kTall, {{Edge::Top, 32, 0, 1023}}, {}, {0, 32, 1024, 768}},
      {"panels on top and at the bottom",
       kLeft,
       kWide,
       kTall,
       {{Edge::Top, 32, 0, 1023}, {Edge::Bottom, kTall - 738, 0, 1023}},
       {},
       {0, 32, 1024, 738}},
      {"panel on the other monitor's left edge, between the two",
       kLeft,
       kWide,
       kTall,
       {{Edge::Left, 1024 + 40, 0, 1023}},
       {},
       kLeft},
      {"primary on the right, panel at its bottom",
       kRight,
       kWide,
       kTall,
       {{Edge::Bottom, kTall - 738, 1280, kWide - 1}},
       {},
       {1280, 0, kWide, 738}},
      {"primary on the right, panel on its right",
       kRight,
       kWide,
       kTall,
       {{Edge::Right, 60, 0, 767}},
       {},
       {1280, 0, kWide - 60, 768}},
      {"primary on the right, panel at the bottom of the left one",
       kRight,
       kWide,
       kTall,
       {{Edge::Bottom, 30, 0, 1279}},
       {},
       kRight},
      {"stacked, panel at the bottom of the upper (primary) one",
       kLeft,
       1024,
       1536,
       {{Edge::Bottom, 768 + 30, 0, 1023}},
       {},
       {0, 0, 1024, 738}},
      {"stacked, panel at the bottom of the lower one",
       kLeft,
       1024,
       1536,
       {{Edge::Bottom, 30, 0, 1023}},
       {},
       kLeft},
      {"a strut deeper than the monitor",
       kLeft,
       kWide,
       kTall,
       {{Edge::Bottom, kTall, 0, 1023}},
       {},
       kLeft},
      {"an empty strut",
       kLeft,
       kWide,
       kTall,
       {{Edge::Bottom, 0, 0, 1023}},
       Rect{0, 0, kWide, 728},
       kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect got = MonitorWorkArea(c.monitor, c.root_width, c.root_height, c.struts, c.fallback);
    EXPECT_EQ(got, c.expected) << got.left << "," << got.top << "," << got.right << ","
                               << got.bottom;
  }
}

struct AreasCase {
  const char* what;
  DesktopFacts facts;
  // Checked apart, because the monitor itself may be cut or replaced before its work area is
  // worked out.
  Rect geometry, work_area;
};

// A fighter is 60 pixels tall.
constexpr int kLeast = 60;

// A rectangle from the IPC that lies on the monitor goes before the struts, and one on another
// monitor leaves the struts in force. A work area too small for a fighter becomes the whole
// monitor: 768 - 767 leaves 1 pixel and is refused, while exactly 60 is kept. That holds for a
// 1-pixel IPC rectangle too, which does not bring the struts back.
TEST(ChooseAreas, TheMonitorOnTheRootAndAWorkAreaAFighterFitsIn) {
  const Strut bar{Edge::Bottom, 40, 0, 1023};
  // The monitor is first cut to the root, so 512 to 1536 becomes 512 to 1024. If what is left is
  // under 60 pixels either way, as 159 - 100 = 59 is, the root takes its place, and struts then
  // apply to that: the 1x1 row ends at 728.
  const AreasCase cases[] = {
      {"a panel", {kLeft, 1024, 768, {bar}, {}, {}}, kLeft, {0, 0, 1024, 728}},
      {"no RandR: the root", {{}, 1024, 768, {bar}, {}, {}}, kLeft, {0, 0, 1024, 728}},
      {"a strut of 767 of 768",
       {kLeft, 1024, 768, {{Edge::Bottom, 767, 0, 1023}}, {}, {}},
       kLeft,
       kLeft},
      {"a strut that leaves exactly a fighter",
       {kLeft, 1024, 768, {{Edge::Bottom, 768 - kLeast, 0, 1023}}, {}, {}},
       kLeft,
       {0, 0, 1024, kLeast}},
      {"a work area of 1 pixel", {kLeft, 1024, 768, {}, Rect{0, 0, 1024, 1}, {}}, kLeft, kLeft},
      {"the IPC's rectangle",
       {kLeft, 1024, 768, {}, {}, {Rect{0, 0, 1024, 743}}},
       kLeft,
       {0, 0, 1024, 743}},
      {"the IPC's rectangle over the struts",
       {kLeft, 1024, 768, {bar}, {}, {Rect{0, 25, 1024, 768}}},
       kLeft,
       {0, 25, 1024, 768}},
      {"an IPC rectangle of 1 pixel",
       {kLeft, 1024, 768, {bar}, {}, {Rect{0, 0, 1024, 1}}},
       kLeft,
       kLeft},
      {"the IPC's rectangle on another monitor: the struts",
       {kLeft,
        kWide,
        kTall,
        {{Edge::Bottom, kTall - 728, 0, 1023}},
        {},
        {Rect{1024, 0, kWide, 994}}},
       kLeft,
       {0, 0, 1024, 728}},
      {"the IPC's rectangles of both monitors: the primary's",
       {kLeft, kWide, kTall, {}, {}, {Rect{1024, 0, kWide, 1004}, Rect{0, 0, 1024, 748}}},
       kLeft,
       {0, 0, 1024, 748}},
      {"a monitor wholly beyond the root",
       {Rect{5000, 5000, 9000, 9000}, 1024, 768, {}, {}, {}},
       kLeft,
       kLeft},
      {"a monitor of 1x1", {Rect{0, 0, 1, 1}, 1024, 768, {bar}, {}, {}}, kLeft, {0, 0, 1024, 728}},
      {"a monitor lower than a fighter",
       {Rect{0, 710, 1024, 768}, 1024, 768, {}, {}, {}},
       kLeft,
       kLeft},
      {"a monitor narrower than a fighter",
       {Rect{100, 0, 159, 768}, 1024, 768, {}, {}, {}},
       kLeft,
       kLeft},
      {"a monitor over the root's corner",
       {Rect{-500, -500, 3500, 3500}, 1024, 768, {bar}, {}, {}},
       kLeft,
       {0, 0, 1024, 728}},
      {"a monitor reaching out on the right",
       {Rect{512, 0, 1536, 768}, 1024, 768, {}, {}, {}},
       Rect{512, 0, 1024, 768},
       Rect{512, 0, 1024, 768}},
  };
  for (const AreasCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto areas = ChooseAreas(c.facts, kLeast);
    EXPECT_EQ(areas.geometry, c.geometry);
    EXPECT_EQ(areas.work_area, c.work_area);
  }
}

}  // namespace

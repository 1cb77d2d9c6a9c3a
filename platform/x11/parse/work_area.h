#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/region.h"

namespace platform::x11 {

enum class Edge { Left, Right, Top, Bottom };

// What a dock or panel keeps for itself along one edge of the whole screen (the X root window),
// as _NET_WM_STRUT_PARTIAL gives it: the depth from that edge, and the span along it with both
// ends included. An old-style _NET_WM_STRUT spans its whole edge.
struct Strut {
  Edge edge;
  int depth;
  int start, end;
};

// The part of `monitor` (in root coordinates) that the struts reaching into it leave free. A
// strut reaches into a monitor when its span crosses the monitor and its inner edge lies inside
// it: a panel on another monitor takes nothing from this one, whatever the monitors' sizes.
// With no strut at all, the desktop's one work area `fallback` (if any) cut to the monitor.
Rect MonitorWorkArea(const Rect& monitor, int root_width, int root_height,
                     std::span<const Strut> struts, const std::optional<Rect>& fallback);

// What the desktop says about the primary monitor, in root coordinates.
struct DesktopFacts {
  std::optional<Rect> monitor;  // RandR's primary monitor; the root window without RandR
  int root_width = 0, root_height = 0;
  std::vector<Strut> struts;
  std::optional<Rect> ewmh_work_area;  // the window manager's _NET_WORKAREA
  std::vector<Rect> ipc_work_areas;    // the usable rectangles i3's or sway's IPC gives
};

struct MonitorAreas {
  Rect geometry;
  Rect work_area;
};

// The primary monitor, cut to the root window (a monitor wholly beyond it, or less than
// `least_height` wide or high, is the root window),
// and its work area: the IPC's rectangle that covers most of it, else what the struts (or
// _NET_WORKAREA) leave.
// A work area lower than `least_height` cannot hold a figure: the monitor is then the work area
// and its bottom edge the ground.
MonitorAreas ChooseAreas(const DesktopFacts& facts, int least_height);

}  // namespace platform::x11

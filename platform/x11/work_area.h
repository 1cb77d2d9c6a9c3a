#pragma once

#include <optional>
#include <span>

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

}  // namespace platform::x11

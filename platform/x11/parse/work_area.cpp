/*
 * Works out the primary monitor's rectangle and the part of it left free by bars and panels, all
 * in root coordinates. ChooseAreas first settles the monitor, since the work area is cut to it. It
 * then prefers an IPC rectangle, and only without one goes to MonitorWorkArea, which uses the
 * struts or, when there are none, the fallback rectangle. Whenever a source leaves nothing usable,
 * the whole monitor is used.
 */
#include "platform/x11/parse/work_area.h"

#include <algorithm>
#include <cstdint>

namespace platform::x11 {

namespace {

// A strut's `end` is included but `to` is not: a span of 0 to 1919 misses a monitor that starts at
// 1920.
bool Crosses(const Strut& strut, int from, int to) {
  return strut.start < to && strut.end >= from;
}

bool Inside(int inner, int from, int to) {
  return inner > from && inner < to;
}

std::optional<Rect> Intersection(const Rect& a, const Rect& b) {
  const Rect cut{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
  // Rectangles that only touch along an edge share no pixels and count as apart.
  if (cut.left >= cut.right || cut.top >= cut.bottom) return std::nullopt;
  return cut;
}

Rect AreaLeftByStruts(const Rect& monitor, int root_width, int root_height,
                      std::span<const Strut> struts) {
  // Struts are tested against `monitor`, not the shrinking `area`, so their order does not matter
  // and the deepest on each edge wins.
  Rect area = monitor;
  for (const Strut& strut : struts) {
    if (strut.depth <= 0) continue;
    switch (strut.edge) {
      case Edge::Left:
        if (Crosses(strut, monitor.top, monitor.bottom) &&
            Inside(strut.depth, monitor.left, monitor.right)) {
          area.left = std::max(area.left, strut.depth);
        }
        break;
      case Edge::Right:
        if (Crosses(strut, monitor.top, monitor.bottom) &&
            Inside(root_width - strut.depth, monitor.left, monitor.right)) {
          area.right = std::min(area.right, root_width - strut.depth);
        }
        break;
      case Edge::Top:
        if (Crosses(strut, monitor.left, monitor.right) &&
            Inside(strut.depth, monitor.top, monitor.bottom)) {
          area.top = std::max(area.top, strut.depth);
        }
        break;
      case Edge::Bottom:
        if (Crosses(strut, monitor.left, monitor.right) &&
            Inside(root_height - strut.depth, monitor.top, monitor.bottom)) {
          area.bottom = std::min(area.bottom, root_height - strut.depth);
        }
        break;
    }
  }
  // Panels that meet across the whole monitor leave nothing: stand on the monitor's edge.
  return area.left < area.right && area.top < area.bottom ? area : monitor;
}

}  // namespace

Rect MonitorWorkArea(const Rect& monitor, int root_width, int root_height,
                     std::span<const Strut> struts, const std::optional<Rect>& fallback) {
  // One strut anywhere is enough to set `fallback` aside, even if it takes nothing from this
  // monitor.
  if (!struts.empty()) return AreaLeftByStruts(monitor, root_width, root_height, struts);
  return fallback ? Intersection(monitor, *fallback).value_or(monitor) : monitor;
}

MonitorAreas ChooseAreas(const DesktopFacts& facts, int least_height) {
  const Rect root{0, 0, facts.root_width, facts.root_height};
  MonitorAreas areas;
  areas.geometry = facts.monitor ? Intersection(*facts.monitor, root).value_or(root) : root;
  // A monitor that cannot hold a fighter either way (a 1x1 RandR output) is passed over too.
  if (areas.geometry.right - areas.geometry.left < least_height ||
      areas.geometry.bottom - areas.geometry.top < least_height) {
    areas.geometry = root;
  }
  std::optional<Rect> ipc;
  const auto size = [](const Rect& r) { return int64_t{r.right - r.left} * (r.bottom - r.top); };
  for (const Rect& rect : facts.ipc_work_areas) {
    const std::optional<Rect> cut = Intersection(areas.geometry, rect);
    // Rectangles on other outputs have no cut and drop out; of equal cuts the first stays.
    if (cut && (!ipc || size(*cut) > size(*ipc))) ipc = cut;
  }
  areas.work_area = ipc ? *ipc
                        : MonitorWorkArea(areas.geometry, facts.root_width, facts.root_height,
                                          facts.struts, facts.ewmh_work_area);
  // Applies to an IPC rectangle as well; only the height is tested, so a narrow work area stands.
  if (areas.work_area.bottom - areas.work_area.top < least_height) areas.work_area = areas.geometry;
  return areas;
}

}  // namespace platform::x11

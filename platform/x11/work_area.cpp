/*
 * Finds the free part of one monitor by starting from its full rectangle and letting each strut
 * pull one side inwards. Crosses tests the strut's span along the edge and Inside its depth across
 * it; a strut must pass both. Sides only move inwards, so the order of the struts does not matter
 * and the deepest one on each side wins.
 */
#include "platform/x11/work_area.h"

#include <algorithm>

namespace platform::x11 {

namespace {

bool Crosses(const Strut& strut, int from, int to) {
  // The strut's end is inclusive, the monitor's exclusive: a span from 0 to 1919 misses a monitor
  // that starts at 1920.
  return strut.start < to && strut.end >= from;
}

bool Inside(int inner, int from, int to) {
  return inner > from && inner < to;
}

}  // namespace

Rect MonitorWorkArea(const Rect& monitor, int root_width, int root_height,
                     std::span<const Strut> struts, const std::optional<Rect>& fallback) {
  if (struts.empty()) {
    if (!fallback) return monitor;
    const Rect cut{std::max(monitor.left, fallback->left), std::max(monitor.top, fallback->top),
                   std::min(monitor.right, fallback->right),
                   std::min(monitor.bottom, fallback->bottom)};
    return cut.left < cut.right && cut.top < cut.bottom ? cut : monitor;
  }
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
        // The depth counts from the root's right edge, not the monitor's: with a root 3840 wide,
        // depth 50 gives 3790, which cuts a monitor from 1920 to 3840 but not one from 0 to 1920.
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

}  // namespace platform::x11

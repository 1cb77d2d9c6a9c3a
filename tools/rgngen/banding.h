#pragma once

// The banding rule that turns a picture into its outline: maximal runs of figure pixels
// per row, consecutive rows with identical runs merged into one band, one rectangle per
// run per band. Header-only and free of project headers so that both the build-time
// generator and the tests can use it.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace rgngen {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom one past the last pixel
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Outline {
  std::vector<Rect> rects;  // bands top to bottom, runs left to right
  Rect bound;               // bounding box of all rects; all zero for an empty picture
};

// is_figure(x, y) tells whether the pixel at column x, row y belongs to the figure.
template <typename IsFigure>
Outline Band(int width, int height, IsFigure&& is_figure) {
  Outline out;
  using Runs = std::vector<std::pair<int, int>>;
  Runs band_runs;
  int band_top = 0;
  auto flush = [&](int bottom) {
    for (const auto& [left, right] : band_runs)
      out.rects.push_back({left, band_top, right, bottom});
  };
  for (int y = 0; y <= height; ++y) {
    Runs runs;
    for (int x = 0; y < height && x < width;) {
      if (!is_figure(x, y)) {
        ++x;
        continue;
      }
      const int left = x;
      while (x < width && is_figure(x, y)) ++x;
      runs.emplace_back(left, x);
    }
    if (runs != band_runs) {
      flush(y);
      band_runs = std::move(runs);
      band_top = y;
    }
  }
  if (!out.rects.empty()) {
    out.bound = out.rects.front();
    for (const Rect& r : out.rects) {
      out.bound.left = std::min(out.bound.left, r.left);
      out.bound.top = std::min(out.bound.top, r.top);
      out.bound.right = std::max(out.bound.right, r.right);
      out.bound.bottom = std::max(out.bound.bottom, r.bottom);
    }
  }
  return out;
}

}  // namespace rgngen

#include "platform/region.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace platform {

namespace {

struct Span {
  int32_t left, right;
  bool operator==(const Span&) const = default;
};

// The union of the x-spans of every rectangle that covers the row band [y0, y1).
void SpansAt(std::span<const Rect> rects, int32_t y0, std::vector<Span>& out) {
  out.clear();
  for (const Rect& r : rects) {
    // FromRects cuts at every top and bottom, so a rectangle that covers row y0 covers the whole
    // band, and testing one row is enough.
    if (r.top <= y0 && r.bottom > y0 && r.left < r.right) out.push_back({r.left, r.right});
  }
  std::sort(out.begin(), out.end(), [](Span a, Span b) { return a.left < b.left; });
  std::size_t n = 0;
  for (const Span& s : out) {
    // Touching spans join as well as overlapping ones: [0,5) and [5,9) become [0,9), while [0,5)
    // and [6,9) stay two. Merging in place works because n never passes the span being read.
    if (n > 0 && s.left <= out[n - 1].right) {
      out[n - 1].right = std::max(out[n - 1].right, s.right);
    } else {
      out[n++] = s;
    }
  }
  out.resize(n);
}

// True when every rectangle is non-empty, and they run top to bottom in bands, left to right
// within a band, without touching.
bool InBandOrder(std::span<const Rect> rects) {
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    if (r.left >= r.right || r.top >= r.bottom) return false;
    if (i == 0) continue;
    const Rect& p = rects[i - 1];
    const bool same_band = p.top == r.top && p.bottom == r.bottom;
    // Within a band at least one free column must lie between neighbours. Otherwise the rectangle
    // must start at or below the previous bottom, which also rejects equal tops with different
    // bottoms.
    if (same_band ? p.right >= r.left : r.top < p.bottom) return false;
  }
  return true;
}

// The end of the band that starts at `begin`.
std::size_t BandEnd(std::span<const Rect> rects, std::size_t begin) {
  // Comparing tops is enough, because InBandOrder has already made sure that rectangles with the
  // same top share a bottom.
  std::size_t end = begin;
  while (end < rects.size() && rects[end].top == rects[begin].top) ++end;
  return end;
}

bool SameSpans(std::span<const Rect> a, std::span<const Rect> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Rect& x, const Rect& y) {
    return x.left == y.left && x.right == y.right;
  });
}

// True when the list already is in the canonical banded form.
bool IsBanded(std::span<const Rect> rects) {
  if (!InBandOrder(rects)) return false;
  // Touching bands with the same spans should have been one band.
  for (std::size_t band = 0; band < rects.size();) {
    const std::size_t next = BandEnd(rects, band);
    // Rows 0 to 5 and 5 to 9 that both span [0,10) fail here and are rebuilt as one rectangle.
    // With a free row between them they stay separate bands.
    if (next < rects.size() && rects[next].top == rects[band].bottom &&
        SameSpans(rects.subspan(band, next - band),
                  rects.subspan(next, BandEnd(rects, next) - next))) {
      return false;
    }
    band = next;
  }
  return true;
}

}  // namespace

// Canonical input, the empty list included, is copied as it is. Otherwise the tops and bottoms cut
// the plane into bands, and a band is written out once the spans below it differ. For (0,0,10,10)
// and (5,5,15,15) the edges are 0, 5, 10, 15, and the result is [0,10) in rows 0-5, [0,15) in rows
// 5-10 and [5,15) in rows 10-15.
Region Region::FromRects(std::span<const Rect> rects) {
  Region result;
  if (IsBanded(rects)) {
    result.rects_.assign(rects.begin(), rects.end());
    return result;
  }
  std::vector<int32_t> edges;
  edges.reserve(rects.size() * 2);
  for (const Rect& r : rects) {
    if (r.left >= r.right || r.top >= r.bottom) continue;
    edges.push_back(r.top);
    edges.push_back(r.bottom);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  std::vector<Span> spans, band;
  int32_t band_top = 0;
  // A vertical gap has no spans, so flushing it writes nothing; the same holds for the first
  // flush, before any band is open.
  auto flush = [&](int32_t band_bottom) {
    for (const Span& s : band) result.rects_.push_back({s.left, band_top, s.right, band_bottom});
  };
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    SpansAt(rects, edges[i], spans);
    if (spans == band) continue;  // the band above goes on
    flush(edges[i]);
    band = spans;
    band_top = edges[i];
  }
  // The last band is still open when the loop ends, and the lowest edge closes it.
  if (!edges.empty()) flush(edges.back());
  return result;
}

Rect Region::Bounds() const {
  if (rects_.empty()) return {};
  Rect b = rects_.front();
  for (const Rect& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool Region::Contains(int x, int y) const {
  return std::any_of(rects_.begin(), rects_.end(), [&](const Rect& r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  });
}

// Moving every rectangle alike keeps the banded form, so nothing is rebuilt. The caller must see
// that no edge leaves the int32_t range, as OffsetRgn does.
void Region::Offset(int dx, int dy) {
  for (Rect& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

Region Region::Union(const Region& other) const {
  std::vector<Rect> all = rects_;
  all.insert(all.end(), other.rects_.begin(), other.rects_.end());
  return FromRects(all);
}

}  // namespace platform

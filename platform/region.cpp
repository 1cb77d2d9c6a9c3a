/*
 * Keeps pixel sets as canonical lists of rectangles and offers them through Win32-style region
 * calls. FromRects brings input into banded form, and the creating calls store its result in one
 * process-wide handle table. The other calls look handles up there, work on the Region behind them
 * and answer with a complexity code or a failure value. SetWindowRgn takes the region out of the
 * table on success, while SelectClipRgn and GetWindowRgn leave the handle alive. The table has no
 * lock, so calls must not overlap across threads.
 */
#include "platform/region.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/forms.h"
#include "platform/win32_api.h"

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

namespace {

// A pointer from Find stays valid while other handles are added, since unordered_map does not move
// its elements, and ends when its own handle is erased.
struct HandleTable {
  std::unordered_map<HRGN, Region> regions;
  HRGN next = 1;

  // The search matters once the counter wraps: 0 means no handle, and an old region may still hold
  // a low number.
  HRGN Add(Region region) {
    while (next == 0 || regions.count(next)) ++next;
    HRGN h = next++;
    regions.emplace(h, std::move(region));
    return h;
  }
  Region* Find(HRGN h) {
    auto it = regions.find(h);
    return it == regions.end() ? nullptr : &it->second;
  }
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

int Complexity(const Region& r) {
  if (r.Empty()) return NULLREGION;
  return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Only a null or identity transform is accepted; 0 reports failure.
HRGN ExtCreateRegion(const XFORM* transform, uint32_t count, const void* data) {
  if (data == nullptr || count < sizeof(RGNDATAHEADER)) return 0;
  if (transform != nullptr &&
      (transform->eM11 != 1.0f || transform->eM12 != 0.0f || transform->eM21 != 0.0f ||
       transform->eM22 != 1.0f || transform->eDx != 0.0f || transform->eDy != 0.0f)) {
    return 0;
  }
  RGNDATAHEADER header;
  std::memcpy(&header, data, sizeof header);
  if (header.dwSize != sizeof(RGNDATAHEADER) || header.iType != RDH_RECTANGLES) return 0;
  // Summed in 64 bits, because 0x10000000 rectangles of 16 bytes would wrap to 0 in 32 bits and
  // pass the test. It must come before the vector is sized from nCount.
  const uint64_t needed = uint64_t{header.dwSize} + uint64_t{header.nCount} * sizeof(Rect);
  if (needed > count) return 0;
  std::vector<Rect> rects(header.nCount);
  if (header.nCount > 0) {
    std::memcpy(rects.data(), static_cast<const unsigned char*>(data) + header.dwSize,
                header.nCount * sizeof(Rect));
  }
  return Table().Add(Region::FromRects(rects));
}

// Corners may come in either order. Equal coordinates give an empty region, which still gets a
// live handle.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  Rect r{std::min(left, right), std::min(top, bottom), std::max(left, right),
         std::max(top, bottom)};
  return Table().Add(Region::FromRects(std::span(&r, 1)));
}

// The destination may also be a source, since Union builds a new Region before the assignment.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  Region* d = Table().Find(dest);
  Region* a = Table().Find(src1);
  Region* b = Table().Find(src2);
  if (d == nullptr || a == nullptr || b == nullptr || mode != RGN_OR) return ERROR_REGION;
  *d = a->Union(*b);
  return Complexity(*d);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  Region* r = Table().Find(region);
  if (r == nullptr) return ERROR_REGION;
  // A move that would carry an edge out of the int range is refused, the region left as it was.
  if (!r->Empty()) {
    // The bounds hold the extreme edges, so checking these four sums in 64 bits covers every
    // rectangle.
    const Rect b = r->Bounds();
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    const auto fits = [](int64_t v) { return v >= lowest && v <= highest; };
    if (!fits(int64_t{b.left} + dx) || !fits(int64_t{b.right} + dx) || !fits(int64_t{b.top} + dy) ||
        !fits(int64_t{b.bottom} + dy)) {
      return ERROR_REGION;
    }
  }
  r->Offset(dx, dy);
  return Complexity(*r);
}

bool DeleteObject(HRGN region) {
  return Table().regions.erase(region) > 0;
}

// On success with a nonzero handle the region belongs to the form and the handle is dead. When 0
// is returned, the caller still owns the handle.
int SetWindowRgn(HWND window, HRGN region, bool redraw) {
  Form* form = Form::FromHandle(window);
  // Only a live window takes a region.
  if (form == nullptr || !form->IsLoaded()) return 0;
  if (region == 0) {
    form->SetWindowRegion(std::nullopt, redraw);
    return 1;
  }
  auto it = Table().regions.find(region);
  if (it == Table().regions.end()) return 0;
  Region taken = std::move(it->second);
  Table().regions.erase(it);
  form->SetWindowRegion(std::move(taken), redraw);
  return 1;
}

// The region handle must already exist; its contents are replaced by the form's region.
int GetWindowRgn(HWND window, HRGN region) {
  Form* form = Form::FromHandle(window);
  Region* r = Table().Find(region);
  if (form == nullptr || r == nullptr || !form->WindowRegion()) return ERROR_REGION;
  *r = *form->WindowRegion();
  return Complexity(*r);
}

// Handle 0 removes the clip. Any other handle stays in the table, so the caller still has to
// delete it.
int SelectClipRgn(HDC dc, HRGN region) {
  Surface* surface = Surface::FromHandle(dc);
  if (surface == nullptr) return ERROR_REGION;
  if (region == 0) {
    surface->SetClip(std::nullopt);
    return SIMPLEREGION;
  }
  Region* r = Table().Find(region);
  if (r == nullptr) return ERROR_REGION;
  surface->SetClip(*r);
  return Complexity(*r);
}

// The pointer lasts until the handle is deleted or given to a window.
const Region* RegionOf(HRGN region) {
  return Table().Find(region);
}

std::size_t LiveRegionHandles() {
  return Table().regions.size();
}

}  // namespace platform

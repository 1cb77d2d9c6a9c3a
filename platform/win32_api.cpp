/*
 * Serves a small set of Win32 region, window, metric, key and sleep calls from the forms runtime.
 * Regions are held by value in one process-wide table, and a handle is just a key into it, with 0
 * standing for no region. The two creating calls add entries, while DeleteObject and a successful
 * SetWindowRgn remove them; the other region calls look their handles up afresh each time. Windows
 * and surfaces are found through Form and Surface, and the rest asks the current backend. Nothing
 * here locks the table, so calls that touch it must not overlap.
 */
#include "platform/win32_api.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/forms.h"
#include "platform/runtime.h"

namespace platform {

namespace {

struct HandleTable {
  std::unordered_map<HRGN, Region> regions;
  HRGN next = 1;

  // Passes over 0 and numbers still in use, so a counter that has come round cannot hand out a
  // live region's handle.
  HRGN Add(Region region) {
    while (next == 0 || regions.count(next)) ++next;
    HRGN h = next++;
    regions.emplace(h, std::move(region));
    return h;
  }
  // The pointer survives later Adds, since the map's elements do not move, but not the erasing of
  // its own entry.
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
  // Summed in 64 bits: an nCount of 0x10000000 times 16 bytes would wrap to 0 in 32 bits and pass.
  // Checking before the vector is sized also keeps a false count from causing a huge allocation.
  const uint64_t needed = uint64_t{header.dwSize} + uint64_t{header.nCount} * sizeof(Rect);
  if (needed > count) return 0;
  std::vector<Rect> rects(header.nCount);
  if (header.nCount > 0) {
    std::memcpy(rects.data(), static_cast<const unsigned char*>(data) + header.dwSize,
                header.nCount * sizeof(Rect));
  }
  return Table().Add(Region::FromRects(rects));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Corners may come in either order: (10, 20, 4, 5) becomes left 4, top 5, right 10, bottom 20.
  Rect r{std::min(left, right), std::min(top, bottom), std::max(left, right),
         std::max(top, bottom)};
  return Table().Add(Region::FromRects(std::span(&r, 1)));
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  // The destination must be a live handle too; its old contents are replaced.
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
    const Rect b = r->Bounds();
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    const auto fits = [](int64_t v) { return v >= lowest && v <= highest; };
    // Added in 64 bits, as the int sum could itself overflow: right 2147483600 moved by 100
    // exceeds 2147483647 and is refused.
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
  // Moved out before the erase destroys the entry; the handle is dead by the time the form gets
  // the region.
  Region taken = std::move(it->second);
  Table().regions.erase(it);
  form->SetWindowRegion(std::move(taken), redraw);
  return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
  Form* form = Form::FromHandle(window);
  Region* r = Table().Find(region);
  if (form == nullptr || r == nullptr || !form->WindowRegion()) return ERROR_REGION;
  *r = *form->WindowRegion();
  return Complexity(*r);
}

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

const Region* RegionOf(HRGN region) {
  return Table().Find(region);
}

std::size_t LiveRegionHandles() {
  return Table().regions.size();
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CYCAPTION:
      return kCaptionHeightPx;
    case SM_CYFULLSCREEN:
      return CurrentBackend().Screen().work_area.bottom - kCaptionHeightPx;
    default:
      return 0;
  }
}

// Position and size are ignored, whatever the flags say.
bool SetWindowPos(HWND window, HWND insert_after, int, int, int, int, uint32_t flags) {
  Form* form = Form::FromHandle(window);
  if (form == nullptr) return false;
  if (insert_after == HWND_TOPMOST) form->RaiseTopmost();
  if (flags & SWP_SHOWWINDOW) form->Show();
  return true;
}

int16_t GetAsyncKeyState(int vk) {
  KeySource& keys = CurrentBackend().Keys();
  // Taking the press uses it up, so the low bit shows in one query only.
  const bool pressed = keys.TakePressed(vk);
  const bool down = keys.IsDown(vk);
  return static_cast<int16_t>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}

void Sleep(int ms) {
  CurrentBackend().Sleep(ms);
}

}  // namespace platform

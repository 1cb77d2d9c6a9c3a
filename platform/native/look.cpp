/*
 * Decides whether a form needs repainting, renders what its window shows and keeps the native
 * pictures made from that. RenderSignature compares version numbers, sizes and positions without
 * rendering anything. MakeLook does the rendering, and the Look it fills is the key under which
 * LookCache finds a picture again.
 */
#include "platform/native/look.h"

#include <algorithm>

#include "platform/forms.h"

namespace platform {

// Fills next_ only: until Accept swaps it into current_, later calls still compare with the old
// signature, so a change that was not accepted is reported again.
bool RenderSignature::Changed(const Form& form) {
  next_.clear();
  next_.push_back(form.surface().Version());
  next_.push_back(static_cast<uint64_t>(form.ClientWidthPx()) << 32 |
                  static_cast<uint32_t>(form.ClientHeightPx()));
  for (const auto& control : form.Controls()) {
    if (control->Kind() != ControlKind::PictureBox) continue;
    const auto& box = static_cast<const PictureBox&>(*control);
    next_.push_back(box.surface().Version() << 1 | (box.Visible() ? 1 : 0));
    // The 32-bit cast of the top keeps a negative one from sign-extending over the left in the
    // upper half.
    next_.push_back(static_cast<uint64_t>(static_cast<uint32_t>(box.LeftPx())) << 32 |
                    static_cast<uint32_t>(box.TopPx()));
  }
  return !valid_ || next_ != current_;
}

void MakeLook(const Form& form, int width, int height, Outside outside, Look& look) {
  width = std::max(0, width);
  height = std::max(0, height);
  std::vector<Color> rendered;
  form.Render(rendered);
  // Also the row stride by which the copy below steps through the rendered pixels.
  const int rendered_width = std::min(form.ClientWidthPx(), form.surface().Width());
  const int rendered_height = std::min(form.ClientHeightPx(), form.surface().Height());
  const Color beyond = outside == Outside::kSeeThrough ? kSeeThrough : form.BackColor();
  look.width = width;
  look.height = height;
  look.pixels.assign(static_cast<std::size_t>(width) * height, beyond);
  const int rows = std::min(height, rendered_height), columns = std::min(width, rendered_width);
  const auto copy = [&](int left, int top, int right, int bottom) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, columns), bottom = std::min(bottom, rows);
    for (int y = top; y < bottom; ++y) {
      const Color* from = rendered.data() + static_cast<std::size_t>(y) * rendered_width;
      // A rectangle beyond the last column leaves right below left; the max makes that an empty
      // copy.
      std::copy(from + left, from + std::max(left, right),
                look.pixels.data() + static_cast<std::size_t>(y) * width + left);
    }
  };
  const auto& region = form.WindowRegion();
  if (outside == Outside::kSeeThrough && region) {
    for (const Rect& r : region->Rects()) copy(r.left, r.top, r.right, r.bottom);
  } else {
    copy(0, 0, columns, rows);
  }
  // FNV-1a over the size and the pixels.
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 0x100000001b3ull; };
  mix(static_cast<uint64_t>(width) << 32 | static_cast<uint32_t>(height));
  for (Color c : look.pixels) mix(c);
  look.hash = hash;
}

// A capacity of 0 counts as 1, so a full cache has an entry to release.
LookCache::LookCache(std::size_t capacity, std::function<void(Handle)> release)
    : capacity_(std::max<std::size_t>(capacity, 1)), release_(std::move(release)) {}

LookCache::~LookCache() {
  Clear();
}

LookCache::Handle LookCache::Find(const Look& look) {
  for (Entry& entry : entries_) {
    if (entry.look == look) {
      entry.used = ++clock_;
      return entry.handle;
    }
  }
  return 0;
}

// Find renews an entry's `used`: with capacity 2, adding A and B, finding A and then adding C
// releases B. Call this after Find gave 0, as equal looks are not merged here.
void LookCache::Add(const Look& look, Handle handle) {
  if (entries_.size() >= capacity_) {
    const auto oldest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.used < b.used; });
    release_(oldest->handle);
    entries_.erase(oldest);
  }
  entries_.push_back({look, handle, ++clock_});
}

void LookCache::Clear() {
  for (const Entry& entry : entries_) release_(entry.handle);
  entries_.clear();
}

}  // namespace platform

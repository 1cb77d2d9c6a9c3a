#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/region.h"
#include "rgn/builtin_assets.h"

namespace testing_support {

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The built-in outline of a picture, moved by whole pixels.
inline platform::Region PictureOutline(int index, int dx = 0, int dy = 0) {
  const rgn::BuiltinRecord& record = rgn::kBuiltinRecords[index];
  std::vector<platform::Rect> rects;
  for (uint32_t i = 0; i < record.count; ++i) {
    const rgn::BuiltinRect& r = record.rects[i];
    rects.push_back({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
  }
  return platform::Region::FromRects(rects);
}

// The picture whose outline the window wears, or -1.
inline int PoseOf(const platform::Form& window) {
  for (int i = 0; i < rgn::kPictureCount; ++i) {
    if (window.WindowRegion() == PictureOutline(i)) return i;
  }
  return -1;
}

}  // namespace testing_support

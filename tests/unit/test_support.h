/*
 * Shared helpers for the unit tests: a fixed screen description, a temporary folder with helpers
 * to read and write files, and a way to tell which built-in picture a window is shaped as. PoseOf
 * rebuilds each outline through PictureOutline and compares whole regions.
 */
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/region.h"
#include "rgn/builtin_assets.h"

namespace testing_support {

// The default of 15 twips per pixel is 96 dpi, as an inch has 1440 twips. The work area stops at
// 728, leaving the bottom 40 pixel rows outside it.
inline platform::ScreenInfo Screen1024(int twips_per_pixel = 15) {
  platform::ScreenInfo s;
  s.width_px = 1024;
  s.height_px = 768;
  s.twips_per_pixel_x = twips_per_pixel;
  s.twips_per_pixel_y = twips_per_pixel;
  s.work_area = {0, 0, 1024, 728};
  s.dialog_frame = {3, 26, 3, 3};
  return s;
}

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path path = base / ("gorotta-" + std::to_string(random()));
      std::error_code error;
      // False without an error means the name is already taken, so another random one is tried; a
      // real error leaves the loop and aborts.
      if (std::filesystem::create_directory(path, error)) {
        path_ = path.string();
        return;
      }
      if (error) break;
    }
    std::abort();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets an environment variable for the test's process; nullptr removes it.
inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  // An empty value removes the variable here, so on Windows "" and nullptr have the same effect.
  _putenv_s(name, value ? value : "");
#else
  value ? setenv(name, value, 1) : unsetenv(name);
#endif
}

// Binary mode keeps \r\n as stored, so tests can compare exact bytes. A file that cannot be opened
// reads as empty.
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

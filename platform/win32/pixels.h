#pragma once

#include <cstdint>
#include <vector>

#include "platform/picture.h"

struct HDC__;
struct HBITMAP__;
struct HICON__;

namespace platform {
class Form;
}

namespace platform::win32 {

// A form's pixels in a 32-bit DIB section, each drawn as a square of scale x scale device
// pixels (never smoothed), ready to be copied onto its window.
class FormPixels {
 public:
  FormPixels() = default;
  ~FormPixels();
  FormPixels(const FormPixels&) = delete;
  FormPixels& operator=(const FormPixels&) = delete;

  // Renders the form again; false when it looks as it did, so nothing needs repainting.
  bool Update(const Form& form, int scale);
  // Copies the pixels to `target` at its origin.
  void CopyTo(HDC__* target) const;

 private:
  bool Resize(int width, int height);

  HDC__* dc_ = nullptr;
  HBITMAP__* bitmap_ = nullptr;
  void* previous_ = nullptr;  // the bitmap the memory DC came with
  uint32_t* bits_ = nullptr;
  int width_ = 0, height_ = 0;  // in device pixels
  int scale_ = 0;
  std::vector<Color> pixels_;  // the form's pixels last rendered
  std::vector<Color> next_;
};

// A picture drawn at (x, y) on `target`, each pixel a square of scale x scale.
void DrawPicture(HDC__* target, const Picture& picture, int x, int y, int scale);
// The picture as an icon (fully opaque); null when it cannot be made. DestroyIcon frees it.
HICON__* IconFromPicture(const Picture& picture);

}  // namespace platform::win32

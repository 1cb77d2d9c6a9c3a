/*
 * Turns rendered form colours and pictures into GDI bitmaps, enlarged without blending. For a
 * form, Update renders into a spare buffer, compares it with the last one, and only on a
 * difference rewrites the DIB section, replacing it first if the size changed. CopyTo then blits
 * the finished bitmap, so a repaint needs no new render. The two free functions build their
 * bitmaps afresh at each call and keep nothing.
 */
#include "platform/win32/pixels.h"

#include <windows.h>

#include <algorithm>

#include "platform/forms.h"

namespace platform::win32 {

namespace {

// Form colours are 0x00BBGGRR; a 32-bit DIB wants 0x00RRGGBB.
uint32_t DibPixel(Color c) {
  // Swaps the outer bytes: 0x00332211 becomes 0x00112233.
  return static_cast<uint32_t>(BlueOf(c)) | static_cast<uint32_t>(GreenOf(c)) << 8 |
         static_cast<uint32_t>(RedOf(c)) << 16;
}

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // Negative height: the first row in memory is the top one, as the loops that fill the bits
  // expect.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

FormPixels::~FormPixels() {
  if (dc_ != nullptr) {
    // A bitmap can't be deleted while it is selected into a DC, so the original goes back first.
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

bool FormPixels::Resize(int width, int height) {
  if (width == width_ && height == height_ && bitmap_ != nullptr) return true;
  if (dc_ == nullptr) {
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) return false;
  }
  // GDI makes no empty DIB, so an empty form gets 1 x 1, while width_ and height_ keep the 0 and
  // no pixel is written.
  const BITMAPINFO info = TopDown32(std::max(width, 1), std::max(height, 1));
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return false;
  HGDIOBJ old = SelectObject(dc_, bitmap);
  // The old bitmap is out of the DC now and may go; only the first swap hands back the DC's own
  // bitmap, kept for the destructor.
  if (bitmap_ != nullptr) {
    DeleteObject(bitmap_);
  } else {
    previous_ = old;
  }
  bitmap_ = bitmap;
  bits_ = static_cast<uint32_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

bool FormPixels::Update(const Form& form, int scale) {
  form.Render(next_);
  const int width = std::min(form.ClientWidthPx(), form.surface().Width());
  const int height = std::min(form.ClientHeightPx(), form.surface().Height());
  if (next_ == pixels_ && scale == scale_ && width * scale == width_ && height * scale == height_ &&
      bitmap_ != nullptr) {
    return false;
  }
  // On failure pixels_ stays as it was, so the same picture still counts as new at the next call.
  if (!Resize(width * scale, height * scale)) return false;
  pixels_.swap(next_);
  scale_ = scale;
  for (int y = 0; y < height_; ++y) {
    const Color* line = pixels_.data() + static_cast<std::size_t>(y / scale) * width;
    uint32_t* out = bits_ + static_cast<std::size_t>(y) * width_;
    // At scale 3, columns 6 to 8 all take the form's pixel 2.
    for (int x = 0; x < width_; ++x) out[x] = DibPixel(line[x / scale]);
  }
  GdiFlush();  // the DIB's memory is written behind GDI's back
  return true;
}

void FormPixels::CopyTo(HDC target) const {
  if (dc_ != nullptr) BitBlt(target, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
}

void DrawPicture(HDC target, const Picture& picture, int x, int y, int scale) {
  std::vector<uint32_t> bits(static_cast<std::size_t>(picture.width) * picture.height);
  for (int py = 0; py < picture.height; ++py) {
    for (int px = 0; px < picture.width; ++px)
      bits[static_cast<std::size_t>(py) * picture.width + px] = DibPixel(picture.At(px, py));
  }
  const BITMAPINFO info = TopDown32(picture.width, picture.height);
  SetStretchBltMode(target, COLORONCOLOR);
  StretchDIBits(target, x, y, picture.width * scale, picture.height * scale, 0, 0, picture.width,
                picture.height, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

HICON IconFromPicture(const Picture& picture) {
  const BITMAPINFO info = TopDown32(picture.width, picture.height);
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      out[y * picture.width + x] = DibPixel(picture.At(x, y)) | 0xFF000000u;
  }
  // All zeros: every pixel opaque.
  const std::vector<uint8_t> mask_bits(
      static_cast<std::size_t>((picture.width + 15) / 16 * 2) * picture.height, 0);
  // Mask rows are padded to 16 bits: a width of 17 takes 4 bytes.
  HBITMAP mask = CreateBitmap(picture.width, picture.height, 1, 1, mask_bits.data());
  ICONINFO icon{TRUE, 0, 0, mask, colour};
  HICON result = mask != nullptr ? CreateIconIndirect(&icon) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are freed here whether or not it succeeded.
  if (mask != nullptr) DeleteObject(mask);
  DeleteObject(colour);
  return result;
}

}  // namespace platform::win32

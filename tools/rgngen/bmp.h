#pragma once

// Decoder for the picture files: uncompressed 24-bit or 4-bit Windows bitmaps, rows
// bottom-up or top-down. Anything else, or a file whose sizes do not add up, is refused
// with an Error rather than read past its end. Header-only, standard library only.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rgngen {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00BBGGRR, top row first

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace bmp_detail {
inline uint32_t U16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8);
}
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return r | (g << 8) | (b << 16);
}

// The colour table of a 4-bit picture, which follows the info header.
inline std::vector<uint32_t> Palette(const std::vector<uint8_t>& b, uint32_t info_size,
                                     uint32_t colors_used) {
  const size_t entries = colors_used == 0 ? 16 : colors_used;
  if (entries > 16) throw Error("palette larger than 16 entries");
  const size_t at = 14 + size_t{info_size};
  if (at + 4 * entries > b.size()) throw Error("truncated palette");
  std::vector<uint32_t> palette;
  for (size_t i = 0; i < entries; ++i) {
    palette.push_back(Rgb(b[at + 4 * i + 2], b[at + 4 * i + 1], b[at + 4 * i]));
  }
  return palette;
}

// The colour of pixel x in the row that starts at byte `row`.
inline uint32_t PixelAt(const std::vector<uint8_t>& b, size_t row, int x, uint32_t bits,
                        const std::vector<uint32_t>& palette) {
  if (bits == 24) {
    const size_t p = row + 3 * static_cast<size_t>(x);
    return Rgb(b[p + 2], b[p + 1], b[p]);
  }
  const uint8_t byte = b[row + x / 2];
  const uint32_t index = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
  if (index >= palette.size())
    throw Error("palette index " + std::to_string(index) + " outside the palette");
  return palette[index];
}
}  // namespace bmp_detail

// Uncompressed 24-bit or 4-bit Windows bitmaps, stored bottom-up or top-down.
inline Image DecodeBmp(const std::vector<uint8_t>& b) {
  using bmp_detail::U16, bmp_detail::U32;
  if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M') throw Error("not a BMP file");
  const uint32_t data_offset = U32(b, 10);
  const uint32_t info_size = U32(b, 14);
  if (info_size < 40 || info_size > b.size() - 14)
    throw Error("unsupported BMP header (need BITMAPINFOHEADER or later)");
  const int32_t width = static_cast<int32_t>(U32(b, 18));
  const int32_t raw_height = static_cast<int32_t>(U32(b, 22));
  const uint32_t planes = U16(b, 26);
  const uint32_t bits = U16(b, 28);
  const uint32_t compression = U32(b, 30);
  const uint32_t colors_used = U32(b, 46);
  if (planes != 1) throw Error("bad plane count");
  if (bits != 24 && bits != 4)
    throw Error("unsupported bit depth " + std::to_string(bits) + " (need 24 or 4)");
  if (compression != 0) throw Error("compressed BMP not supported");
  if (width <= 0 || width > 4096 || raw_height == 0 || raw_height < -4096 || raw_height > 4096)
    throw Error("unsupported picture size");
  const bool top_down = raw_height < 0;
  const int height = top_down ? -raw_height : raw_height;

  const std::vector<uint32_t> palette =
      bits == 4 ? bmp_detail::Palette(b, info_size, colors_used) : std::vector<uint32_t>();

  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  if (data_offset > b.size() || stride * height > b.size() - data_offset)
    throw Error("truncated pixel data");
  Image img{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    const size_t row = data_offset + stride * (top_down ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      img.pixels[static_cast<size_t>(y) * width + x] =
          bmp_detail::PixelAt(b, row, x, bits, palette);
    }
  }
  return img;
}

}  // namespace rgngen

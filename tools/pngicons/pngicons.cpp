// Build-time tool: the program icon as a PNG of a given size, never blurred.
//
//   pngicons ICON.bmp SIZE OUT.png
//
// Every size is made the way each window's icon is (platform::IconAtSize): no pixel invented.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/icon_sizes.h"
#include "tools/rgngen/bmp.h"

namespace {

using rgngen::Image;

Image Scale(const Image& in, int size) {
  std::vector<uint32_t> pixels = platform::IconAtSize(in, size);
  if (pixels.empty())
    throw rgngen::Error("the picture does not fit into " + std::to_string(size) + " pixels");
  return Image{size, size, std::move(pixels)};
}

void PutU32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

void Chunk(std::string& png, const char* type, const std::string& body) {
  PutU32(png, static_cast<uint32_t>(body.size()));
  const std::string typed = type + body;
  png += typed;
  PutU32(png, static_cast<uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// An 8-bit RGB PNG, no interlace.
std::string EncodePng(const Image& img) {
  std::string raw;
  for (int y = 0; y < img.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < img.width; ++x) {
      const uint32_t c = img.At(x, y);  // 0x00BBGGRR
      raw.push_back(static_cast<char>(c & 0xFF));
      raw.push_back(static_cast<char>((c >> 8) & 0xFF));
      raw.push_back(static_cast<char>((c >> 16) & 0xFF));
    }
  }
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK)
    throw rgngen::Error("zlib failed");
  packed.resize(packed_size);

  std::string header;
  PutU32(header, static_cast<uint32_t>(img.width));
  PutU32(header, static_cast<uint32_t>(img.height));
  header += std::string{8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: pngicons ICON.bmp SIZE OUT.png\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw rgngen::Error("cannot read the file");
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > 1024) throw rgngen::Error("bad size " + std::string(argv[2]));
    const std::string png = EncodePng(Scale(rgngen::DecodeBmp(bytes), size));
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << png;
    if (!out.flush()) throw rgngen::Error(std::string("cannot write ") + argv[3]);
  } catch (const rgngen::Error& e) {
    std::cerr << "pngicons: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

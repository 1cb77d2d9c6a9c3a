// Build-time tool: the program icon as a PNG of a given size, as a Windows icon file with the
// sizes Windows asks for, or as a scalable SVG, never blurred and with its background
// see-through.
//
//   pngicons ICON.bmp SIZE OUT.png
//   pngicons ICON.bmp OUT.ico
//   pngicons ICON.bmp OUT.svg
//
// Every size is made the way each window's icon is (platform::IconArgbAtSize): no pixel
// invented. The SVG is the picture itself, one square-cornered rectangle per run of pixels.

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

#include "platform/native/icon_sizes.h"
#include "tools/rgngen/bmp.h"

namespace {

using rgngen::Image;

// Pixels as 0xAARRGGBB.
Image Scale(const Image& in, int size) {
  std::vector<uint32_t> pixels = platform::IconArgbAtSize(in, size);
  if (pixels.empty())
    throw rgngen::Error("the picture does not fit into " + std::to_string(size) + " pixels");
  return Image{size, size, std::move(pixels)};
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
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

// An 8-bit RGBA PNG, no interlace.
std::string EncodePng(const Image& img) {
  std::string raw;
  for (int y = 0; y < img.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < img.width; ++x) {
      const uint32_t c = img.At(x, y);
      for (const int shift : {16, 8, 0, 24}) raw.push_back(static_cast<char>((c >> shift) & 0xFF));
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
  header += std::string{8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// An icon image: a 32-bit bitmap with alpha of twice the height (colours, then the mask, set
// where the background shows through, for readers that ignore alpha), rows bottom-up.
std::string EncodeIconBitmap(const Image& img) {
  std::string dib;
  PutLe(dib, 40, 4);
  PutLe(dib, static_cast<uint32_t>(img.width), 4);
  PutLe(dib, static_cast<uint32_t>(img.height * 2), 4);
  PutLe(dib, 1, 2);      // planes
  PutLe(dib, 32, 2);     // bits per pixel
  dib.append(24, '\0');  // no compression, sizes and palette left to the reader
  for (int y = img.height - 1; y >= 0; --y)
    for (int x = 0; x < img.width; ++x) PutLe(dib, img.At(x, y), 4);  // B, G, R, A
  const int mask_stride = (img.width + 31) / 32 * 4;
  for (int y = img.height - 1; y >= 0; --y) {
    std::string row(static_cast<size_t>(mask_stride), '\0');
    for (int x = 0; x < img.width; ++x)
      if (img.At(x, y) >> 24 == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    dib += row;
  }
  return dib;
}

// The sizes Windows shows: bitmaps up to 48 pixels, which every version reads, and a PNG for the
// large one.
std::string EncodeIco(const Image& icon) {
  constexpr int kSizes[] = {16, 32, 48, 256};
  std::vector<std::string> images;
  for (int size : kSizes) {
    const Image scaled = Scale(icon, size);
    images.push_back(size < 256 ? EncodeIconBitmap(scaled) : EncodePng(scaled));
  }
  std::string ico;
  PutLe(ico, 0, 2);
  PutLe(ico, 1, 2);  // an icon, not a cursor
  PutLe(ico, static_cast<uint32_t>(images.size()), 2);
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = kSizes[i];
    ico.push_back(static_cast<char>(size % 256));  // 0 stands for 256
    ico.push_back(static_cast<char>(size % 256));
    PutLe(ico, 0, 2);  // no palette, reserved
    PutLe(ico, 1, 2);  // planes
    PutLe(ico, 32, 2);
    PutLe(ico, static_cast<uint32_t>(images[i].size()), 4);
    PutLe(ico, offset, 4);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) ico += image;
  return ico;
}

// The picture at its own size, each horizontal run of one colour a rectangle; crisp edges so
// that a scaled icon stays whole pixels.
std::string EncodeSvg(const Image& icon) {
  const Image img = Scale(icon, std::max(icon.width, icon.height));
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(img.width) +
         "\" height=\"" + std::to_string(img.height) + "\" viewBox=\"0 0 " +
         std::to_string(img.width) + " " + std::to_string(img.height) +
         "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width;) {
      const uint32_t c = img.At(x, y);
      int end = x + 1;
      while (end < img.width && img.At(end, y) == c) ++end;
      if (c >> 24 != 0) {
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%06x", c & 0xFFFFFF);
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(end - x) + "\" height=\"1\" fill=\"" + fill + "\"/>\n";
      }
      x = end;
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string target = argc > 1 ? argv[argc - 1] : "";
  const bool ico = argc == 3 && EndsWith(target, ".ico");
  const bool svg = argc == 3 && EndsWith(target, ".svg");
  if (argc != 4 && !ico && !svg) {
    std::cerr << "usage: pngicons ICON.bmp SIZE OUT.png | pngicons ICON.bmp OUT.ico|OUT.svg\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw rgngen::Error("cannot read the file");
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const rgngen::Image icon = rgngen::DecodeBmp(bytes);
    std::string encoded;
    if (ico) {
      encoded = EncodeIco(icon);
    } else if (svg) {
      encoded = EncodeSvg(icon);
    } else {
      const int size = std::atoi(argv[2]);
      if (size < 1 || size > 1024) throw rgngen::Error("bad size " + std::string(argv[2]));
      encoded = EncodePng(Scale(icon, size));
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << encoded;
    if (!out.flush()) throw rgngen::Error("cannot write " + target);
  } catch (const rgngen::Error& e) {
    std::cerr << "pngicons: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

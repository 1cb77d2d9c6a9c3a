// The pictures and outline records embedded at build time from assets/.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_api.h"
#include "rgn/builtin_assets.h"
#include "tools/rgngen/banding.h"
#include "tools/rgngen/bmp.h"

namespace {

using platform::Color;
using platform::Picture;
using platform::RGB;
using rgn::BuiltinRect;
using rgn::kBuiltinPictures;
using rgn::kBuiltinRecords;

// The pictures' background; a pixel of any other colour counts as part of the figure.
constexpr Color kWhite = RGB(255, 255, 255);

// Joins the embedded record's type to the generator's. gtest's own comparison would not find an
// operator declared in this namespace, so the tests wrap == in EXPECT_TRUE.
bool operator==(const BuiltinRect& a, const rgngen::Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const BuiltinRect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// Bands the embedded pixels afresh with the generator's own code, taking any pixel that is not
// white as inside.
rgngen::Outline BandPicture(const Picture& p) {
  return rgngen::Band(p.width, p.height, [&](int x, int y) { return p.At(x, y) != kWhite; });
}

// The width is that of the first row, so the art needs at least one row and all rows equally long.
std::vector<rgngen::Rect> BandArt(const std::vector<std::string>& art) {
  return rgngen::Band(static_cast<int>(art[0].size()), static_cast<int>(art.size()),
                      [&](int x, int y) { return art[y][x] == '#'; })
      .rects;
}

TEST(Banding, MergesOnlyConsecutiveIdenticalRowsAndSkipsEmptyRows) {
  const std::vector<std::string> art = {
      "......",  //
      ".##.##",  // two runs, one to the right edge
      ".##.##",  //
      "......",  // a gap ends the band
      ".##.##",  // same runs again: a new band, not merged over the gap
      "######",  //
      "#.....",  // run at the left edge
  };
  // Right and bottom edges lie one past the last pixel: columns 1 and 2 in rows 1 and 2 give {1,
  // 1, 3, 3}. The order is from the top down and from left to right within a band.
  const std::vector<rgngen::Rect> want = {{1, 1, 3, 3}, {4, 1, 6, 3}, {1, 4, 3, 5},
                                          {4, 4, 6, 5}, {0, 5, 6, 6}, {0, 6, 1, 7}};
  EXPECT_EQ(BandArt(art), want);
}

TEST(Banding, EmptyPictureHasNoRectsAndZeroBound) {
  const auto outline = rgngen::Band(5, 4, [](int, int) { return false; });
  EXPECT_TRUE(outline.rects.empty());
  EXPECT_EQ(outline.bound, (rgngen::Rect{0, 0, 0, 0}));
}

TEST(BuiltinAssets, PictureSizes) {
  ASSERT_EQ(rgn::kPictureCount, 14);
  for (int i = 0; i < rgn::kPictureCount; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    // Picture 1 is the banner, picture 0 the mark above a fighter, and the other twelve are
    // fighter poses.
    const int w = i == 1 ? 78 : 32;
    const int h = i == 0 ? 23 : (i == 1 ? 33 : 60);
    EXPECT_EQ(kBuiltinPictures[i].width, w);
    EXPECT_EQ(kBuiltinPictures[i].height, h);
    ASSERT_NE(kBuiltinPictures[i].pixels, nullptr);
  }
}

TEST(BuiltinAssets, EveryRecordIsTheBandingOfItsPicture) {
  for (int i = 0; i < rgn::kPictureCount; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const auto want = BandPicture(kBuiltinPictures[i]);
    const auto& rec = kBuiltinRecords[i];
    // Fatal when unequal, because the loop below indexes both lists by this count.
    ASSERT_EQ(rec.count, want.rects.size());
    // A region record has room for kRegionCapacity rectangles, which is 146; the fullest picture
    // here uses 145.
    EXPECT_LE(rec.count, 146u);
    EXPECT_TRUE(rec.bound == want.bound) << Text(rec.bound);
    for (size_t r = 0; r < rec.count; ++r)
      EXPECT_TRUE(rec.rects[r] == want.rects[r]) << "rect " << r << " " << Text(rec.rects[r]);
  }
}

// Fixed figures catch a change made to a picture and its record together, which the banding
// comparison would pass.
TEST(BuiltinAssets, CountsAndBoundsMatchTheReferenceFigures) {
  struct Row {
    uint32_t count;
    BuiltinRect bound;
  };
  const std::array<Row, 14> rows = {{
      {9, {8, 1, 16, 22}},
      {145, {4, 6, 74, 31}},
      {58, {5, 1, 22, 60}},
      {58, {5, 1, 30, 60}},
      {55, {1, 1, 30, 60}},
      {45, {5, 1, 22, 60}},
      {46, {3, 18, 23, 58}},
      {60, {0, 10, 21, 60}},
      {58, {10, 1, 27, 60}},
      {58, {2, 1, 27, 60}},
      {55, {2, 1, 31, 60}},
      {45, {10, 1, 27, 60}},
      {46, {9, 18, 29, 58}},
      {60, {11, 10, 32, 60}},
  }};
  for (int i = 0; i < rgn::kPictureCount; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    EXPECT_EQ(kBuiltinRecords[i].count, rows[i].count);
    EXPECT_EQ(Text(kBuiltinRecords[i].bound), Text(rows[i].bound));
  }
}

TEST(BuiltinAssets, ExclamationMarkOutline) {
  // Rows 14 and 15 are the gap between the stroke and the dot, and being empty they have no
  // rectangle.
  const std::vector<BuiltinRect> want = {{10, 1, 14, 2},   {9, 2, 15, 3},    {8, 3, 16, 7},
                                         {9, 7, 15, 10},   {10, 10, 14, 12}, {11, 12, 13, 14},
                                         {10, 16, 14, 17}, {9, 17, 15, 21},  {10, 21, 14, 22}};
  const auto& rec = kBuiltinRecords[0];
  ASSERT_EQ(rec.count, want.size());
  for (size_t r = 0; r < want.size(); ++r)
    EXPECT_EQ(Text(rec.rects[r]), Text(want[r])) << "rect " << r;
}

TEST(BuiltinAssets, GaugeTriangleHeadsTheGuardPoses) {
  // The player's ▼: each rectangle is two rows high and one column narrower at each side than the
  // one above, from 16 columns wide down to 2.
  const std::array<BuiltinRect, 8> player = {{{5, 1, 21, 3},
                                              {6, 3, 20, 5},
                                              {7, 5, 19, 7},
                                              {8, 7, 18, 9},
                                              {9, 9, 17, 11},
                                              {10, 11, 16, 13},
                                              {11, 13, 15, 15},
                                              {12, 15, 14, 17}}};
  for (int pose = 2; pose <= 5; ++pose) {
    // The COM's picture of a pose comes six after the player's, so 2 to 5 pair with 8 to 11.
    for (const int index : {pose, pose + 6}) {
      SCOPED_TRACE("picture " + std::to_string(index));
      const bool com = index >= 8;
      const auto& rec = kBuiltinRecords[index];
      ASSERT_GE(rec.count, 8u);
      for (size_t r = 0; r < player.size(); ++r) {
        BuiltinRect want = player[r];
        // Mirrored in a picture 32 wide, the edges swap sides: {5, 1, 21, 3} becomes {11, 1, 27,
        // 3}.
        if (com) want = {32 - player[r].right, want.top, 32 - player[r].left, want.bottom};
        EXPECT_EQ(Text(rec.rects[r]), Text(want)) << "rect " << r;
      }
      // Rows 17-21 stay empty; the fighter starts in row 22.
      const Picture& p = kBuiltinPictures[index];
      bool row22 = false;
      for (int x = 0; x < p.width; ++x) {
        for (int y = 17; y <= 21; ++y) EXPECT_EQ(p.At(x, y), kWhite) << x << "," << y;
        row22 |= p.At(x, 22) != kWhite;
      }
      EXPECT_TRUE(row22);
      // The eight rectangles of the triangle come first, so the ninth is the fighter's topmost.
      EXPECT_EQ(rec.rects[8].top, 22);
    }
  }
}

TEST(BuiltinAssets, ComPosesMirrorOrShiftThePlayerPoses) {
  // Poses 2 to 6 have their mirror image at 8 to 12, with column 0 matching column 31.
  for (int k = 0; k < 5; ++k) {
    const Picture& player = kBuiltinPictures[2 + k];
    const Picture& com = kBuiltinPictures[8 + k];
    SCOPED_TRACE("pictures " + std::to_string(2 + k) + " and " + std::to_string(8 + k));
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 32; ++x) ASSERT_EQ(com.At(31 - x, y), player.At(x, y)) << x << "," << y;
  }
  // The last pose is moved 11 columns right instead of mirrored: the COM's column 11 equals the
  // player's column 0, and columns 0 to 10 are blank.
  const Picture& player = kBuiltinPictures[7];
  const Picture& com = kBuiltinPictures[13];
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 32; ++x) {
      ASSERT_EQ(com.At(x, y), x < 11 ? kWhite : player.At(x - 11, y)) << x << "," << y;
      // Columns 21 to 31 would land at 32 and beyond, past the right edge, so the player's picture
      // must have nothing there.
      if (x >= 21) {
        ASSERT_EQ(player.At(x, y), kWhite) << "cut off by the shift: " << x << "," << y;
      }
    }
  }
}

TEST(BuiltinAssets, PicturesUseOnlyWhiteAndTheirFigureColour) {
  for (int i = 0; i < rgn::kPictureCount; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const Picture& p = kBuiltinPictures[i];
    const Color ink = i == 1 ? RGB(255, 0, 0) : RGB(0, 0, 0);
    // Counted so that an all-white picture, which passes every colour test, still fails.
    int figure = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const Color c = p.At(x, y);
        ASSERT_TRUE(c == kWhite || c == ink)
            << std::hex << c << " at " << std::dec << x << "," << y;
        figure += c == ink;
      }
    }
    EXPECT_GT(figure, 0);
  }
}

TEST(BuiltinAssets, ProgramIconIs32x32InTheStandard16Colours) {
  const std::array<Color, 16> palette = {
      RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
      RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
      RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
      RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
  const Picture& icon = rgn::kProgramIcon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_NE(icon.pixels, nullptr);
  // Holds each colour once; an icon in a single colour would pass the palette check but not the
  // count at the end.
  std::vector<Color> used;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const Color c = icon.At(x, y);
      ASSERT_NE(std::find(palette.begin(), palette.end(), c), palette.end())
          << std::hex << c << " at " << std::dec << x << "," << y;
      if (std::find(used.begin(), used.end(), c) == used.end()) used.push_back(c);
    }
  }
  EXPECT_GE(used.size(), 2u);  // not a blank square
}

// A minimal BMP file: 40-byte info header, optional palette, rows as given (already padded).
std::vector<uint8_t> MakeBmp(int width, int height, int bits, uint32_t compression,
                             const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  // BMP fields are little-endian; shifting puts the low byte first whatever the byte order of the
  // machine.
  auto u16 = [&](uint32_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Pixels follow the 14-byte file header, the 40-byte info header and 4 bytes for each palette
  // entry: at 54 with no palette, at 118 with 16 entries.
  const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  b.push_back('B');
  b.push_back('M');
  u32(offset + static_cast<uint32_t>(data.size()));
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(width));
  // A negative height survives the cast as its two's complement bits, -2 as 0xFFFFFFFE, which
  // marks rows stored from the top down.
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(static_cast<uint32_t>(bits));
  u32(compression);
  u32(static_cast<uint32_t>(data.size()));
  u32(0);
  u32(0);
  u32(static_cast<uint32_t>(palette.size()));
  u32(0);
  for (const uint32_t c : palette) u32(c);  // stored as B, G, R, 0: 0x00RRGGBB little-endian
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(BmpDecoder, ReadsBottomUpAndTopDownRows) {
  // 2 x 2, 24-bit: each row 6 bytes padded to 8, pixels stored B, G, R.
  const std::vector<uint8_t> red_white = {0, 0, 255, 255, 255, 255, 0, 0};
  const std::vector<uint8_t> black_blue = {0, 0, 0, 255, 0, 0, 0, 0};
  std::vector<uint8_t> rows = red_white;
  rows.insert(rows.end(), black_blue.begin(), black_blue.end());
  const std::vector<uint32_t> want = {RGB(255, 0, 0), kWhite, RGB(0, 0, 0), RGB(0, 0, 255)};

  // Bottom-up stores the last row first; top-down (negative height) the first row first.
  std::vector<uint8_t> bottom_up = black_blue;
  bottom_up.insert(bottom_up.end(), red_white.begin(), red_white.end());
  EXPECT_EQ(rgngen::DecodeBmp(MakeBmp(2, 2, 24, 0, {}, bottom_up)).pixels, want);
  EXPECT_EQ(rgngen::DecodeBmp(MakeBmp(2, -2, 24, 0, {}, rows)).pixels, want);
}

TEST(BmpDecoder, Reads4BitPaletteRowsOfOddWidth) {
  // 3 x 1: indices 9, 15, 0 in high-then-low nibbles, padded to 4 bytes.
  const auto bmp =
      MakeBmp(3, 1, 4, 0, {0x000000, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF0000, 0, 0, 0, 0, 0, 0xFFFFFF},
              {0x9F, 0x00, 0, 0});
  // 0x9F holds the first two indices and the high half of 0x00 the third; the low half lies beyond
  // the width and must not become a pixel.
  const auto img = rgngen::DecodeBmp(bmp);
  ASSERT_EQ(img.width, 3);
  ASSERT_EQ(img.height, 1);
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{RGB(255, 0, 0), kWhite, RGB(0, 0, 0)}));
}

TEST(BmpDecoder, RefusesWhatItCannotReadExactly) {
  // One padded row of two 24-bit pixels, which is half of what the two-row file below needs.
  const std::vector<uint8_t> row24(8, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  // Each file must fail for its own reason, so the message is checked too. In the palette case
  // 0x05 holds indices 0 and 5, and only 0 and 1 exist.
  std::vector<Case> cases = {
      {"8-bit", MakeBmp(2, 1, 8, 0, std::vector<uint32_t>(256), {0, 0, 0, 0}), "bit depth"},
      {"RLE4", MakeBmp(2, 1, 4, 2, std::vector<uint32_t>(16), {0, 0, 0, 0}), "compressed"},
      {"truncated rows", MakeBmp(2, 2, 24, 0, {}, row24), "truncated"},
      {"index past a short palette", MakeBmp(2, 1, 4, 0, {0, 0xFFFFFF}, {0x05, 0, 0, 0}),
       "palette index"},
      {"zero width", MakeBmp(0, 1, 24, 0, {}, row24), "size"},
      {"not a bitmap", std::vector<uint8_t>(60, 'x'), "not a BMP"},
      {"header cut short", std::vector<uint8_t>{'B', 'M', 0, 0}, "not a BMP"},
  };
  auto core = MakeBmp(2, 1, 24, 0, {}, row24);
  // The size field of the info header starts at byte 14, right after the file header; its low byte
  // turns 40 into 12.
  core[14] = 12;  // the old 12-byte core header
  cases.push_back({"core header", core, "header"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      rgngen::DecodeBmp(c.file);
      ADD_FAILURE() << "accepted";
    } catch (const rgngen::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace

// The platform's region functions and the sprite-window operations built on them.

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "rgn/builtin_assets.h"
#include "rgn/frm_RGN_Picture.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using platform::Color;
using platform::Form;
using platform::HRGN;
using platform::Rect;
using platform::Region;
using platform::RGB;
using platform::ScreenInfo;
using platform::sim::ProcessEnded;
using testing_support::SimTest;
namespace proc = rgn::mod_RGN_Proc;

// Checks region handles, the tables of outline records, and the drawing, failure, scaling,
// unloading and waiting behaviour built on them, against a simulated platform. The fixture holds
// one loaded window; tests act on it through RGN_Show, RGN_Draw or the platform calls, then
// compare outlines as text and pixels by colour. A call that ends the process throws, so a test
// catches the exit status and then looks at the recorded message. The tables and the message list
// are shared state, so loops over failing calls clear the messages first, and the fixture compares
// live region handles at the end.
constexpr Color kWhite = RGB(255, 255, 255);
constexpr Color kBack = RGB(10, 120, 200);
// Differs from kBack, so a surface filled with it beforehand shows whether a draw really cleared
// it.
constexpr Color kDirt = RGB(7, 7, 7);
const char* const kBadRecord = "It failed in reading of region data.";
const char* const kBadWindow = "It failed in plastic surgery of a window.";

// Joins the rectangles in list order, so equal strings mean the same rectangles in the same order;
// an empty list gives an empty string.
std::string Text(const std::vector<Rect>& rects) {
  std::string s;
  for (const Rect& r : rects) {
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
  }
  return s;
}

// A window without a region gives "no region", while one with an empty region gives an empty
// string, so the two cannot pass for each other.
std::string Outline(const Form& form) {
  return form.WindowRegion() ? Text(form.WindowRegion()->Rects()) : "no region";
}

using testing_support::PictureOutline;

// Runs `f`, which should end the process; the status it ended with, or none.
template <typename F>
std::optional<int> EndStatus(F&& f) {
  // Only ProcessEnded is caught; another exception passes through and fails the test. A normal
  // return gives no status, which keeps it apart from an exit with status 0.
  try {
    f();
  } catch (const ProcessEnded& ended) {
    return ended.status;
  }
  return std::nullopt;
}

// Compares the whole surface, not just the part inside the outline, so paint left outside the
// window's region counts too. A surface without pixels passes.
bool SurfaceIsAll(const Form& form, Color color) {
  for (int y = 0; y < form.surface().Height(); ++y) {
    for (int x = 0; x < form.surface().Width(); ++x) {
      if (form.surface().At(x, y) != color) return false;
    }
  }
  return true;
}

// A loaded, borderless window; every test ends with as many live region handles as it began.
class RegionTest : public SimTest {
 protected:
  // The default initialiser of handles_at_start runs before this body, so the count is taken
  // before the window is loaded.
  explicit RegionTest(int twips_per_pixel = 15) : SimTest(twips_per_pixel) {
    window.Load();
    window.SetBackColor(kBack);
  }
  // A region handed to a window is no longer a live handle, so a window may stay shaped here; a
  // region that a failed call left behind shows up as a difference.
  void TearDown() override { EXPECT_EQ(platform::LiveRegionHandles(), handles_at_start); }

  // ASSERT_EQ leaves only this helper, which keeps messages[0] from being read in an empty list,
  // but the caller runs on. The count covers all messages since the last clear, so a loop has to
  // empty sim.messages for each row.
  void ExpectOneMessage(const std::string& text) {
    ASSERT_EQ(sim.messages.size(), 1u);
    EXPECT_EQ(sim.messages[0].text, text);
    EXPECT_EQ(sim.messages[0].caption, "Gorotta");
    EXPECT_EQ(sim.messages[0].style, platform::MsgBoxStyle::OkOnly);
  }

  Form window{"Target"};
  std::size_t handles_at_start = platform::LiveRegionHandles();
};

// At 12 twips per pixel the same twip size covers more pixels than at 15: 480 / 12 = 40 against
// 480 / 15 = 32.
class RegionTestAt12 : public RegionTest {
 protected:
  RegionTestAt12() : RegionTest(12) {}
};

// --- Platform region functions ---

struct RecordBytes {
  platform::RGNDATAHEADER header;
  Rect rects[2];
};

TEST_F(RegionTest, ExtCreateRegionRefusesMalformedRecords) {
  const platform::XFORM identity{1, 0, 0, 1, 0, 0};
  struct Row {
    const char* what;
    uint32_t dwSize, iType, nCount, bytes;
    bool accepted;
  };
  // A record needs a 32-byte header, type 1 and enough bytes for its count. Three rectangles need
  // 32 + 3 * 16 = 80 bytes, more than the 64 given. For 0x10000001 the product with 16 wraps to 16
  // in 32 bits, so a check done in 32 bits would see a need of only 48 bytes and accept the
  // record.
  const Row rows[] = {
      {"well formed", 32, 1, 2, 64, true},
      {"no rectangles", 32, 1, 0, 32, true},
      {"header size 28", 28, 1, 2, 64, false},
      {"header size 40", 40, 1, 1, 64, false},
      {"type 0", 32, 0, 2, 64, false},
      {"type 2", 32, 2, 2, 64, false},
      {"count one past the bytes", 32, 1, 3, 64, false},
      {"bytes shorter than the header", 32, 1, 0, 16, false},
      {"huge count", 32, 1, 0x10000001u, 64, false},
      {"all zero", 0, 0, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordBytes record{{row.dwSize, row.iType, row.nCount, row.nCount * 16, {0, 0, 9, 9}},
                       {{0, 0, 4, 4}, {5, 5, 9, 9}}};
    const HRGN h = platform::ExtCreateRegion(&identity, row.bytes, &record);
    EXPECT_EQ(h != 0, row.accepted);
    if (h != 0) {
      const std::vector<Rect> want(record.rects, record.rects + row.nCount);
      EXPECT_EQ(Text(platform::RegionOf(h)->Rects()), Text(want));
      EXPECT_TRUE(platform::DeleteObject(h));
    }
  }
  // Unlike the all-zero row, this passes the full 64 bytes, so the refusal has to come from the
  // header and not from the length.
  RecordBytes zero{};
  EXPECT_EQ(platform::ExtCreateRegion(&identity, sizeof zero, &zero), 0u);
  // The 5 moves x. The record itself is well formed and 48 bytes cover its one rectangle, 32 + 16,
  // so only the transform can be the reason for the refusal.
  const platform::XFORM shifted{1, 0, 0, 1, 5, 0};
  RecordBytes fine{{32, 1, 1, 16, {0, 0, 4, 4}}, {{0, 0, 4, 4}, {}}};
  EXPECT_EQ(platform::ExtCreateRegion(&shifted, 48, &fine), 0u);
}

TEST_F(RegionTest, CombineRgnOrGivesTheCanonicalBandedSet) {
  struct Row {
    const char* what;
    Rect a, b;
    std::vector<Rect> want;
    int complexity;
  };
  // Results are bands from top to bottom, sorted left to right, with touching pieces merged. The
  // overlapping squares split at y = 5 and y = 10: only the first covers the top band, together
  // they span x 0 to 15 in the middle, and only the second remains below. One rectangle counts as
  // simple, several as complex, none as null.
  const Row rows[] = {
      {"overlapping",
       {0, 0, 10, 10},
       {5, 5, 15, 15},
       {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}},
       platform::COMPLEXREGION},
      {"touching side by side",
       {0, 0, 5, 5},
       {5, 0, 10, 5},
       {{0, 0, 10, 5}},
       platform::SIMPLEREGION},
      {"touching one above the other",
       {0, 5, 5, 10},
       {0, 0, 5, 5},
       {{0, 0, 5, 10}},
       platform::SIMPLEREGION},
      {"apart in one band",
       {6, 0, 8, 2},
       {0, 0, 2, 2},
       {{0, 0, 2, 2}, {6, 0, 8, 2}},
       platform::COMPLEXREGION},
      {"one inside the other",
       {0, 0, 10, 10},
       {2, 2, 4, 4},
       {{0, 0, 10, 10}},
       platform::SIMPLEREGION},
      {"with an empty one", {3, 3, 4, 4}, {0, 0, 0, 0}, {{3, 3, 4, 4}}, platform::SIMPLEREGION},
      {"both empty", {0, 0, 0, 0}, {0, 0, 0, 0}, {}, platform::NULLREGION},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const HRGN a = platform::CreateRectRgn(row.a.left, row.a.top, row.a.right, row.a.bottom);
    const HRGN b = platform::CreateRectRgn(row.b.left, row.b.top, row.b.right, row.b.bottom);
    // The library writes the union into its second source, as here.
    EXPECT_EQ(platform::CombineRgn(b, a, b, platform::RGN_OR), row.complexity);
    EXPECT_EQ(Text(platform::RegionOf(b)->Rects()), Text(row.want));
    // The first source must come through the union unchanged. FromRects brings the expected value
    // into the same form, so an empty rectangle compares as an empty list.
    EXPECT_EQ(Text(platform::RegionOf(a)->Rects()),
              Text(Region::FromRects(std::vector<Rect>{row.a}).Rects()));
    platform::DeleteObject(a);
    platform::DeleteObject(b);
  }
}

TEST_F(RegionTest, WindowTakesItsRegionAndCopiesOutGoBackEmpty) {
  // GetWindowRgn fills an existing handle and does not create one, so the caller makes an empty
  // region first and deletes it itself.
  const HRGN copy = platform::CreateRectRgn(0, 0, 0, 0);
  // A window without a region leaves the copy empty.
  EXPECT_EQ(platform::GetWindowRgn(window.hwnd(), copy), platform::ERROR_REGION);
  EXPECT_TRUE(platform::RegionOf(copy)->Empty());

  const HRGN given = platform::CreateRectRgn(1, 2, 5, 6);
  // Counted while both handles are live. A successful SetWindowRgn passes ownership to the window:
  // the count drops by one and the handle no longer resolves, so the caller must not use or delete
  // it afterwards.
  const std::size_t live = platform::LiveRegionHandles();
  ASSERT_NE(platform::SetWindowRgn(window.hwnd(), given, true), 0);
  EXPECT_EQ(platform::LiveRegionHandles(), live - 1);
  EXPECT_EQ(platform::RegionOf(given), nullptr);
  EXPECT_EQ(platform::GetWindowRgn(window.hwnd(), copy), platform::SIMPLEREGION);
  EXPECT_EQ(Text(platform::RegionOf(copy)->Rects()), "(1,2,5,6)");

  // Moving the copy leaves the window alone.
  platform::OffsetRgn(copy, 3, -2);
  // Left and right grow by 3, top and bottom shrink by 2, so (1,2,5,6) becomes (4,0,8,4).
  EXPECT_EQ(Text(platform::RegionOf(copy)->Rects()), "(4,0,8,4)");
  EXPECT_EQ(Outline(window), "(1,2,5,6)");
  EXPECT_TRUE(platform::DeleteObject(copy));
  // The handle is dead after the first delete, so a second one reports failure.
  EXPECT_FALSE(platform::DeleteObject(copy));
}

TEST_F(RegionTest, OffsetRgnRefusesAMoveOutOfTheIntRange) {
  struct Row {
    Rect start;
    int dx, dy;
    int result;
    const char* after;
  };
  // With a right edge of 4, a move by INT_MAX - 4 lands exactly on INT_MAX and is accepted; one
  // more would overflow. A left edge of -1 moved by INT_MIN falls below the range in the same way.
  // A refused move returns ERROR_REGION and leaves the rectangle as it was. An empty region has no
  // edges to overflow, so it takes even the largest offsets.
  const Row rows[] = {
      {{0, 0, 4, 4}, INT_MAX - 4, 0, platform::SIMPLEREGION, "(2147483643,0,2147483647,4)"},
      {{0, 0, 4, 4}, INT_MAX - 3, 0, platform::ERROR_REGION, "(0,0,4,4)"},
      {{0, 0, 4, 4}, 0, INT_MIN, platform::SIMPLEREGION, "(0,-2147483648,4,-2147483644)"},
      {{-1, 0, 4, 4}, INT_MIN, 0, platform::ERROR_REGION, "(-1,0,4,4)"},
      {{0, 10, 4, 20}, 0, INT_MAX, platform::ERROR_REGION, "(0,10,4,20)"},
      {{0, 0, 0, 0}, INT_MAX, INT_MIN, platform::NULLREGION, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Text({row.start}) + " by " + std::to_string(row.dx) + "," +
                 std::to_string(row.dy));
    const HRGN h =
        platform::CreateRectRgn(row.start.left, row.start.top, row.start.right, row.start.bottom);
    EXPECT_EQ(platform::OffsetRgn(h, row.dx, row.dy), row.result);
    EXPECT_EQ(Text(platform::RegionOf(h)->Rects()), row.after);
    platform::DeleteObject(h);
  }
}

// --- The table ---

TEST_F(RegionTest, FirstShowFillsTheTableOnce) {
  // The table must still be empty here, or the checks below could not show that the first RGN_Show
  // filled it.
  EXPECT_FALSE(proc::RegionsLoaded);
  EXPECT_EQ(proc::RegionTable[2].header.dwSize, 0u);

  rgn::RGN_Show(2, window, false);
  ASSERT_TRUE(proc::RegionsLoaded);
  for (int n = 0; n < rgn::kPictureCount; ++n) {
    SCOPED_TRACE(n);
    const platform::RGNDATAHEADER& h = proc::RegionTable[static_cast<std::size_t>(n)].header;
    EXPECT_EQ(h.dwSize, 32u);
    EXPECT_EQ(h.iType, 1u);
    EXPECT_EQ(h.nCount, rgn::kBuiltinRecords[n].count);
    EXPECT_EQ(h.nRgnSize, 16 * h.nCount);
  }
  // Looks at the raw bytes of a record, rectangles included, so a slot with a blank header but
  // leftover data fails.
  const auto all_zero = [](const auto& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](unsigned char b) { return b == 0; });
  };
  EXPECT_TRUE(all_zero(proc::RegionTable[14]));
  for (const auto& slot : proc::UserRegionTable) EXPECT_TRUE(all_zero(slot));

  // Cut record 2 down to its first rectangle: later draws must use it as it is now.
  proc::RegionTable[2].header.nCount = 1;
  proc::RegionTable[2].header.nRgnSize = 16;
  // Both draws pass the point where the table would be loaded; a second load would bring back the
  // count of 58.
  rgn::RGN_Show(3, window, false);
  rgn::RGN_Show(2, window, false);
  EXPECT_EQ(proc::RegionTable[2].header.nCount, 1u);
  EXPECT_EQ(Outline(window), "(5,1,21,3)");
}

// --- RGN_Show ---

TEST_F(RegionTest, ShowOfAFighterSizesCutsAndClearsOnly) {
  // A position away from the origin and a dirty surface make an unwanted move or a missing clear
  // visible.
  window.Move(300, 450);
  window.surface().Fill(kDirt);
  const uint64_t stacked = window.StackOrder();

  rgn::RGN_Show(2, window, false);

  // Sizes are in twips: 32 * 15 = 480 and 60 * 15 = 900. Without a border the client area is as
  // large as the window.
  EXPECT_EQ(window.Width(), 480);
  EXPECT_EQ(window.Height(), 900);
  EXPECT_EQ(window.ClientWidthPx(), 32);
  EXPECT_EQ(window.ClientHeightPx(), 60);
  ASSERT_TRUE(window.WindowRegion());
  EXPECT_EQ(window.WindowRegion()->Rects().size(), 58u);
  EXPECT_EQ(Outline(window), Text(PictureOutline(2).Rects()));
  EXPECT_TRUE(SurfaceIsAll(window, kBack));
  EXPECT_TRUE(window.AutoRedraw);
  // Never moves, shows, raises or colours the window.
  EXPECT_EQ(window.Left(), 300);
  EXPECT_EQ(window.Top(), 450);
  EXPECT_FALSE(window.Visible());
  EXPECT_EQ(window.StackOrder(), stacked);
  EXPECT_EQ(window.BackColor(), kBack);
  EXPECT_TRUE(sim.messages.empty());
}

TEST_F(RegionTest, ShowOfTheBannerPaintsTheLettersThroughTheOutline) {
  // Unloaded first, so that finding the picture form loaded at the end proves that the paint
  // loaded it.
  rgn::PictureForm().Unload();
  rgn::RGN_Show(1, window, true);

  EXPECT_EQ(window.Width(), 1170);
  EXPECT_EQ(window.Height(), 495);
  ASSERT_EQ(window.ClientWidthPx(), 78);
  ASSERT_EQ(window.ClientHeightPx(), 33);
  EXPECT_EQ(window.WindowRegion()->Rects().size(), rgn::kBuiltinRecords[1].count);
  EXPECT_EQ(Outline(window), Text(PictureOutline(1).Rects()));
  // Mismatches are summed and checked once, so a bad paint gives a few failures and not up to 78 *
  // 33 of them.
  int red = 0, white_inside = 0, wrong = 0;
  for (int y = 0; y < 33; ++y) {
    for (int x = 0; x < 78; ++x) {
      const Color seen = window.PixelAt(x, y);
      // Inside the outline the pixel must equal the picture's, outside it the background must
      // show. The counts of red and white show in addition that letters were really painted and
      // that the outline leaves out the picture's white.
      if (window.InsideOutline(x, y)) {
        red += seen == RGB(255, 0, 0);
        white_inside += seen == kWhite;
        wrong += seen != rgn::kBuiltinPictures[1].At(x, y);
      } else {
        wrong += seen != kBack;
      }
    }
  }
  EXPECT_GT(red, 0);
  EXPECT_EQ(white_inside, 0);
  EXPECT_EQ(wrong, 0);
  // The first paint loads the picture form, hidden.
  EXPECT_TRUE(rgn::PictureForm().IsLoaded());
  EXPECT_FALSE(rgn::PictureForm().Visible());
}

TEST_F(RegionTestAt12, FixedTwipSizesCutTheWindowToThePicture) {
  // The window gets the same twip size at any scale, so here it is 480 / 12 = 40 by 900 / 12 = 75
  // pixels, larger than the 32 x 60 picture. The outline stays in picture pixels and alone hides
  // the surplus on the right and below.
  rgn::RGN_Show(2, window, false);
  EXPECT_EQ(window.ClientWidthPx(), 40);
  EXPECT_EQ(window.ClientHeightPx(), 75);
  EXPECT_EQ(Outline(window), Text(PictureOutline(2).Rects()));
  EXPECT_EQ(window.WindowRegion()->Bounds(), (Rect{5, 1, 22, 60}));
  EXPECT_FALSE(window.InsideOutline(35, 70));
  // x = 10 lies between the outline's left edge 5 and right edge 22, so it is the bottom edge at
  // 60 that shuts out row 62.
  EXPECT_FALSE(window.InsideOutline(10, 62));
}

// --- RGN_Draw ---

TEST_F(RegionTest, OffsetsMoveTheOutlineByWholePixels) {
  struct Row {
    float x, y;
    int dx, dy;
  };
  // Offsets arrive in twips, are rounded to whole twips and then divided by 15, dropping the
  // fraction towards zero: -20 / 15 gives -1. 29.5 rounds to 30 and moves 2 pixels, while 14.5
  // rounds to 14 and moves none; rounding halves up would give 15 and a move of 1. Likewise -44.5
  // becomes -44, hence -2 and not -3.
  const Row rows[] = {
      {30, 45, 2, 3},
      {7, 0, 0, 0},
      {-20, 0, -1, 0},
      {0, -45, 0, -3},
      {22.5f, 0, 1, 0},
      {29.5f, 0, 2, 0},
      {-7.5f, 0, 0, 0},
      {0, 14.4f, 0, 0},
      {0, 15, 0, 1},
      // Halves go to the even neighbour before the division.
      {14.5f, 0, 0, 0},
      {0, -44.5f, 0, -2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.x) + ", " + std::to_string(row.y));
    proc::RGN_Draw(2, window, proc::RGN_SHAPE, row.x, row.y, false);
    EXPECT_EQ(Outline(window), Text(PictureOutline(2, row.dx, row.dy).Rects()));
  }
}

TEST_F(RegionTest, PaintAtAnOffsetFollowsTheOutline) {
  // The 78 x 33 picture moved by 2 and 3 pixels needs 80 x 36, so this client area keeps it from
  // being cut at the edges.
  window.SetClientSize(1500, 750);  // 100 x 50 pixels
  proc::RGN_Draw(1, window, proc::RGN_SHAPE | proc::RGN_PAINT, 30, 45, false);
  EXPECT_EQ(Outline(window), Text(PictureOutline(1, 2, 3).Rects()));
  int wrong = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool in = window.InsideOutline(x, y);
      // Window pixel (x, y) belongs to picture pixel (x - 2, y - 3), as 30 / 15 = 2 and 45 / 15 =
      // 3. If only the outline moved, it would show the wrong part of the picture.
      wrong += window.PixelAt(x, y) != (in ? rgn::kBuiltinPictures[1].At(x - 2, y - 3) : kBack);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(RegionTest, CombineAddsToTheWindowsOutlineAndFalseReplacesIt) {
  // No region yet: the new outline alone.
  proc::RGN_Draw(0, window, proc::RGN_SHAPE, 0, 0, true);
  EXPECT_EQ(Outline(window), Text(PictureOutline(0).Rects()));

  // RGN_Show replaces the outline, so picture 0 from the first draw is gone before the combined
  // draw adds it at 300 / 15 = 20 and 450 / 15 = 30 pixels.
  rgn::RGN_Show(2, window, false);
  proc::RGN_Draw(0, window, proc::RGN_SHAPE, 300, 450, true);
  EXPECT_EQ(Outline(window), Text(PictureOutline(2).Union(PictureOutline(0, 20, 30)).Rects()));

  proc::RGN_Draw(0, window, proc::RGN_SHAPE, 300, 450, false);
  EXPECT_EQ(Outline(window), Text(PictureOutline(0, 20, 30).Rects()));
}

TEST_F(RegionTest, EveryDrawClearsWhatTheLastOnePainted) {
  struct Row {
    const char* what;
    int flags;
    float x;
    bool combine;
  };
  const Row rows[] = {
      {"flags 0", 0, 0, false},
      {"fit", proc::RGN_FIT, 0, false},
      {"shape, combined", proc::RGN_SHAPE, 0, true},
      {"show unpainted", proc::RGN_FIT | proc::RGN_SHAPE, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    rgn::RGN_Show(1, window, true);
    // Without paint on the surface first, the clear checked below would prove nothing.
    ASSERT_FALSE(SurfaceIsAll(window, kBack));
    proc::RGN_Draw(1, window, row.flags, row.x, 0, row.combine);
    EXPECT_TRUE(SurfaceIsAll(window, kBack));
  }

  // Painting again 10 pixels to the right, combined: only the second picture shows.
  rgn::RGN_Show(1, window, true);
  // The 78 pixel wide picture shifted by 150 / 15 = 10 reaches x = 88, so the window is widened to
  // 100 pixels first.
  window.SetClientSize(1500, 495);
  proc::RGN_Draw(1, window, proc::RGN_SHAPE | proc::RGN_PAINT, 150, 0, true);
  EXPECT_EQ(Outline(window), Text(PictureOutline(1).Union(PictureOutline(1, 10, 0)).Rects()));
  int wrong = 0;
  for (int y = 0; y < 33; ++y) {
    for (int x = 0; x < 100; ++x) {
      // The outline is now the union of both positions, but the first picture was cleared, so
      // places that only the first outline covers show the background.
      const bool second = PictureOutline(1, 10, 0).Contains(x, y);
      wrong += window.PixelAt(x, y) != (second ? rgn::kBuiltinPictures[1].At(x - 10, y) : kBack);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(RegionTest, DrawWithoutShapeNeverBuildsARegion) {
  struct Size {
    int width_px, height_px;
  };
  struct Row {
    int index;
    Size fitted;  // what RGN_FIT leaves; 10 x 10 is the size before
  };
  const Row rows[] = {
      {0, {32, 23}},     {1, {78, 33}},     {2, {32, 60}},     {13, {32, 60}}, {14, {10, 10}},
      {10000, {10, 10}}, {10007, {10, 10}}, {10008, {10, 10}}, {-1, {10, 10}}, {INT_MIN, {10, 10}},
  };
  // The rows include empty slots and numbers outside both tables. With neither RGN_SHAPE nor
  // RGN_PAINT set, none of them ends the program, and RGN_FIT changes the size only where the
  // index has a picture.
  for (const int flags : {0, proc::RGN_FIT}) {
    for (const Row& row : rows) {
      SCOPED_TRACE("index " + std::to_string(row.index) + ", flags " + std::to_string(flags));
      // Each row starts from an unfilled table and a new window, so the filled table, the clear
      // and AutoRedraw turning on are all the work of this one draw.
      proc::ResetForTests();
      Form target("Row");
      target.Load();
      target.SetBackColor(kBack);
      target.SetClientSize(150, 150);
      target.surface().Fill(kDirt);
      ASSERT_FALSE(target.AutoRedraw);
      const std::size_t live = platform::LiveRegionHandles();

      // An offset and the wish to combine are passed as well; without RGN_SHAPE they must not give
      // the window a region.
      ASSERT_EQ(EndStatus([&] { proc::RGN_Draw(row.index, target, flags, 30, 45, true); }),
                std::nullopt);
      EXPECT_TRUE(proc::RegionsLoaded);
      EXPECT_EQ(proc::RegionTable[2].header.nCount, 58u);
      EXPECT_FALSE(target.WindowRegion());
      EXPECT_EQ(platform::LiveRegionHandles(), live);
      const Size want = flags == 0 ? Size{10, 10} : row.fitted;
      EXPECT_EQ(target.ClientWidthPx(), want.width_px);
      EXPECT_EQ(target.ClientHeightPx(), want.height_px);
      EXPECT_TRUE(SurfaceIsAll(target, kBack));
      EXPECT_TRUE(target.AutoRedraw);
    }
  }
  EXPECT_TRUE(sim.messages.empty());
}

// --- Failures ---

TEST_F(RegionTest, EmptySlotsEndTheProgramWithTheReadingMessage) {
  struct Row {
    int index;
    int flags;
  };
  // RGN_PAINT alone fails too, because painting needs a clip region built from the same record.
  // These slots have no picture, so even RGN_FIT leaves the size at 150 / 15 = 10 pixels.
  const Row rows[] = {
      {14, proc::RGN_SHAPE},    {14, proc::RGN_PAINT},    {14, 7},
      {10000, proc::RGN_SHAPE}, {10003, proc::RGN_PAINT}, {10007, proc::RGN_FIT | proc::RGN_SHAPE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("index " + std::to_string(row.index) + ", flags " + std::to_string(row.flags));
    sim.messages.clear();
    window.SetClientSize(150, 150);
    const auto status =
        EndStatus([&] { proc::RGN_Draw(row.index, window, row.flags, 30, 0, false); });
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    ExpectOneMessage(kBadRecord);
    EXPECT_FALSE(window.WindowRegion());
    EXPECT_EQ(window.ClientWidthPx(), 10);
    EXPECT_EQ(window.ClientHeightPx(), 10);
  }
}

TEST_F(RegionTest, CreateRegionBeforeTheTableIsLoadedFindsEveryRecordEmpty) {
  // RGN_CreateRegion does not fill the table itself; RGN_Draw does that first. Called directly,
  // even the valid index 2 meets an all-zero header and is refused.
  const auto status = EndStatus([] { proc::RGN_CreateRegion(2, 0, 0); });
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  ExpectOneMessage(kBadRecord);
  EXPECT_FALSE(proc::RegionsLoaded);
}

TEST_F(RegionTest, IndexOutsideBothTablesIsRefusedBeforeAnyTableIsTouched) {
  // Valid indices run from 0 to 14 and from 10000 to 10007, so -1, 15, 9999 and 10008 are the
  // nearest misses on each side.
  for (const int index : {-1, 15, 9999, 10008, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    sim.messages.clear();
    const auto status = EndStatus([&] { proc::RGN_CreateRegion(index, 0, 0); });
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    ASSERT_EQ(sim.messages.size(), 1u);
    // The text differs from the one for a bad record and carries the number, so a wrong index can
    // be told from an empty slot.
    EXPECT_NE(sim.messages[0].text, kBadRecord);
    EXPECT_NE(sim.messages[0].text.find("out of range"), std::string::npos);
    EXPECT_NE(sim.messages[0].text.find(std::to_string(index)), std::string::npos);
    EXPECT_EQ(sim.messages[0].caption, "Gorotta");
    EXPECT_FALSE(proc::RegionsLoaded);
    EXPECT_EQ(proc::RegionTable[0].header.dwSize, 0u);
  }
  // Through the entry point the table is filled first, then the index is refused.
  sim.messages.clear();
  const auto status = EndStatus([&] { rgn::RGN_Show(-1, window, false); });
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  ASSERT_EQ(sim.messages.size(), 1u);
  EXPECT_NE(sim.messages[0].text.find("out of range"), std::string::npos);
  EXPECT_FALSE(window.WindowRegion());
}

TEST_F(RegionTest, ARecordClaimingMoreThanItsSlotHoldsIsNotRead) {
  rgn::RGN_Show(2, window, false);
  // Both headers agree with themselves, 147 * 16 and 16 * 16 bytes, so only a comparison with the
  // slot's own capacity can refuse them. User indices begin at 10000, so 10007 is
  // UserRegionTable[7].
  proc::RegionTable[14].header = {32, 1, 147, 147 * 16, {0, 0, 1, 1}};
  proc::UserRegionTable[7].header = {32, 1, 16, 16 * 16, {0, 0, 1, 1}};
  for (const int index : {14, 10007}) {
    SCOPED_TRACE(index);
    sim.messages.clear();
    const auto status = EndStatus([&] { proc::RGN_CreateRegion(index, 0, 0); });
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    ExpectOneMessage(kBadRecord);
  }
}

TEST_F(RegionTest, AFilledSlotWithoutAPictureShapesButCannotBePainted) {
  rgn::RGN_Show(2, window, false);
  // Header and rectangles are enough for an outline; no picture is needed until something is
  // painted.
  proc::UserRegionTable[0].header = {32, 1, 1, 16, {1, 1, 3, 3}};
  proc::UserRegionTable[0].rects[0] = {1, 1, 3, 3};
  proc::RGN_Draw(10000, window, proc::RGN_FIT | proc::RGN_SHAPE, 0, 0, false);
  EXPECT_EQ(Outline(window), "(1,1,3,3)");
  // Still the width that picture 2 left behind: index 10000 has no picture, so RGN_FIT has no size
  // to apply.
  EXPECT_EQ(window.ClientWidthPx(), 32);

  const auto status =
      EndStatus([&] { proc::RGN_Draw(10000, window, proc::RGN_PAINT, 0, 0, false); });
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  ASSERT_EQ(sim.messages.size(), 1u);
  EXPECT_NE(sim.messages[0].text.find("out of range"), std::string::npos);
  EXPECT_EQ(sim.messages[0].caption, "Gorotta");
  // The process ended inside the paint, which held its clip region at that moment.
  handles_at_start += 1;
}

TEST_F(RegionTest, AWindowThatRefusesItsRegionEndsTheProgram) {
  Form never("NeverLoaded");
  Form gone("Unloaded");
  gone.Load();
  gone.Unload();
  for (Form* target : {&never, &gone}) {
    SCOPED_TRACE(target->Name());
    sim.messages.clear();
    // The region has to exist before the window can refuse it, and the handle count in TearDown
    // requires that it is deleted again before the process ends.
    const auto status = EndStatus([&] { rgn::RGN_Show(2, *target, false); });
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    ExpectOneMessage(kBadWindow);
    EXPECT_FALSE(target->WindowRegion());
  }
}

// --- Screen helpers ---

TEST_F(RegionTest, PixelsToTwipsRoundHalvesToEven) {
  struct Row {
    int tpp_x, tpp_y;
    float pixels;
    float x, y;
  };
  // Each axis uses its own scale: 2.5 pixels give 37.5 twips at 15, rounded to the even 38, but
  // exactly 30 at 12. 1.5 pixels give 22.5, which goes down to 22, and -0.5 gives -7.5, which goes
  // to -8.
  const Row rows[] = {
      {15, 15, 30, 450, 450}, {15, 12, 30, 450, 360}, {12, 15, 6, 72, 90},
      {15, 15, 0.5f, 8, 8},   {15, 15, 1.5f, 22, 22}, {15, 15, -0.5f, -8, -8},
      {15, 12, 2.5f, 38, 30}, {15, 15, 0, 0, 0},      {15, 15, 16, 240, 240},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.pixels) + " at " + std::to_string(row.tpp_x) + "/" +
                 std::to_string(row.tpp_y));
    ScreenInfo screen = sim.Screen();
    screen.twips_per_pixel_x = row.tpp_x;
    screen.twips_per_pixel_y = row.tpp_y;
    // screen is a copy, so the new scale takes effect only once it is handed back here.
    sim.ScreenChanged(screen);
    EXPECT_EQ(rgn::RGN_PixelsToTwipsX(row.pixels), row.x);
    EXPECT_EQ(rgn::RGN_PixelsToTwipsY(row.pixels), row.y);
  }
}

TEST_F(RegionTest, GroundIsTheBottomOfTheWorkAreaInTwips) {
  struct Row {
    int tpp_y, work_bottom;
    float ground;
  };
  // The bottom edge in pixels times the vertical scale: 728 * 15 = 10920 and 728 * 12 = 8736. The
  // horizontal scale stays at 15, so using it by mistake would fail the second row.
  for (const Row& row : {Row{15, 728, 10920}, Row{12, 728, 8736}, Row{15, 700, 10500}}) {
    SCOPED_TRACE(std::to_string(row.tpp_y) + ", " + std::to_string(row.work_bottom));
    ScreenInfo screen = sim.Screen();
    screen.twips_per_pixel_x = 15;
    screen.twips_per_pixel_y = row.tpp_y;
    screen.work_area.bottom = row.work_bottom;
    sim.ScreenChanged(screen);
    EXPECT_EQ(rgn::RGN_GroundY(), row.ground);
  }
}

// Notes its name when asked to unload, which makes the order visible. The log is held by reference
// and must outlive the form, so it has to be declared before the forms that use it.
class NamedForm : public Form {
 public:
  NamedForm(std::string name, std::vector<std::string>& log) : Form(std::move(name)), log_(log) {}

 protected:
  void Form_QueryUnload(int&, platform::UnloadMode) override { log_.push_back(Name()); }

 private:
  std::vector<std::string>& log_;
};

TEST_F(RegionTest, UnloadOthersGoesInLoadOrderAndSparesOnlyTheExactName) {
  std::vector<std::string> log;
  NamedForm a("A", log), lower("form1", log), keep("Form1", log), padded("Form1 ", log),
      b("B", log);
  // Load order differs from both declaration and alphabetical order, so the log can match only if
  // unloading follows loading. The fixture's window was loaded earlier still; as a plain Form it
  // is unloaded without an entry in the log.
  for (Form* f : std::initializer_list<Form*>{&b, &keep, &a, &padded, &lower}) f->Load();

  rgn::RGN_UnloadOthers("Form1");

  EXPECT_EQ(log, (std::vector<std::string>{"B", "A", "Form1 ", "form1"}));
  EXPECT_TRUE(keep.IsLoaded());
  for (Form* f : std::initializer_list<Form*>{&a, &lower, &padded, &b, &window}) {
    EXPECT_FALSE(f->IsLoaded()) << f->Name();
  }
}

TEST_F(RegionTest, WaitRunsPendingEventsOnceThenSleeps) {
  sim.Advance(1000);
  std::vector<int64_t> ran_at;
  sim.Post([&] { ran_at.push_back(sim.Now()); });
  // The timer logs negative times and the posted call positive ones, so one list shows which ran
  // and when. Enabled at 1000 with an interval of 20, the timer is due at 1020, inside the first
  // wait's sleep.
  platform::Timer timer(20, [&] { ran_at.push_back(-sim.Now()); });
  timer.SetEnabled(true);
  const int runs = sim.events_runs;

  rgn::RGN_Wait(50);
  EXPECT_EQ(sim.Now(), 1050);
  EXPECT_EQ(sim.events_runs, runs + 1);
  // The timer fell due during the sleep; it fires when events next run, not in the sleep.
  EXPECT_EQ(ran_at, (std::vector<int64_t>{1000}));
  rgn::RGN_Wait(50);
  // The second wait also runs events before it sleeps, so the overdue timer fires once at 1050,
  // and only then does the clock go on to 1100.
  EXPECT_EQ(ran_at, (std::vector<int64_t>{1000, -1050}));
  EXPECT_EQ(sim.Now(), 1100);
}

}  // namespace

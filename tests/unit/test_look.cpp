// What a backend keeps of a form's picture: looks equal exactly when the windows would show the
// same, and the bounded cache of the pictures made for them.

#include <vector>

#include "game/pictures.h"
#include "platform/native/look.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/sim_fixture.h"

namespace {

using platform::Look;
using platform::LookCache;
using platform::MakeLook;
using platform::Outside;
using testing_support::GameTest;

using LookTest = GameTest;

Look LookOf(const platform::Form& form, Outside outside = Outside::kBackColor) {
  Look look;
  MakeLook(form, form.ClientWidthPx(), form.ClientHeightPx(), outside, look);
  return look;
}

TEST_F(LookTest, APoseShownAgainLooksTheSameAsBefore) {
  ScriptDraws({});
  Start();
  game::Form1& f1 = *form1;
  const Look standing = LookOf(f1);
  const Look banner = LookOf(f1.form5());

  rgn::RGN_Show(game::picture::kPlayerStep, f1, false);
  f1.SetBackColor(platform::RGB(255, 0, 0));
  const Look red_step = LookOf(f1);
  EXPECT_FALSE(red_step == standing);
  rgn::RGN_Show(game::picture::kPlayerStand, f1, false);
  f1.SetBackColor(platform::RGB(0, 0, 0));
  EXPECT_EQ(LookOf(f1), standing);

  // The banner painted again is drawn anew, and looks the same.
  rgn::RGN_Show(game::picture::kBanner, f1.form5(), true);
  EXPECT_EQ(LookOf(f1.form5()), banner);

  // One more gauge row red is another picture.
  f1.Picture1.FillBox(0, 0, 300, 30, platform::RGB(255, 0, 0));
  EXPECT_FALSE(LookOf(f1) == standing);
}

TEST_F(LookTest, BeyondTheFormOrItsOutline) {
  ScriptDraws({});
  Start();
  const platform::Form& f2 = form1->form2();
  const int w = f2.ClientWidthPx(), h = f2.ClientHeightPx();
  Look wider;
  MakeLook(f2, w + 2, h, Outside::kBackColor, wider);
  ASSERT_EQ(wider.pixels.size(), static_cast<size_t>((w + 2) * h));
  EXPECT_EQ(wider.pixels[static_cast<size_t>(w + 1)], f2.BackColor());

  const Look cut = LookOf(f2, Outside::kSeeThrough);
  int inside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const platform::Color c =
          cut.pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      if (f2.InsideOutline(x, y)) {
        EXPECT_EQ(c, f2.PixelAt(x, y)) << x << "," << y;
        ++inside;
      } else {
        EXPECT_EQ(c, platform::kSeeThrough) << x << "," << y;
      }
    }
  }
  EXPECT_GT(inside, 0);
}

TEST(LookCacheTest, KeepsTheLastShownUpToItsCapacityAndReleasesTheRest) {
  std::vector<LookCache::Handle> released;
  const auto look = [](platform::Color c) {
    Look l;
    l.width = l.height = 1;
    l.pixels = {c};
    l.hash = c % 2;  // collisions too: equal hashes are compared in full
    return l;
  };
  {
    LookCache cache(2, [&](LookCache::Handle h) { released.push_back(h); });
    cache.Add(look(1), 11);
    cache.Add(look(3), 13);
    EXPECT_EQ(cache.Find(look(1)), 11u);  // now the latest shown
    EXPECT_EQ(cache.Find(look(5)), 0u);
    cache.Add(look(5), 15);
    EXPECT_EQ(released, (std::vector<LookCache::Handle>{13}));
    EXPECT_EQ(cache.Find(look(3)), 0u);
    EXPECT_EQ(cache.Find(look(5)), 15u);
    EXPECT_EQ(cache.Size(), 2u);
  }
  EXPECT_EQ(released.size(), 3u);  // the rest when the cache goes
}

}  // namespace

// The game windows at the start of a bout, the banner count, the tick cadence and shutdown.

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/native/display_scale.h"
#include "rgn/builtin_assets.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using platform::Color;
using platform::Form;
using platform::RGB;
using platform::sim::ProcessEnded;
using testing_support::GameTest;

// Gauge matches these two colours exactly, so a shade even one step off shows up there as '?'.
constexpr Color kGreen = RGB(80, 255, 80);
constexpr Color kRed = RGB(255, 0, 0);

using BoutTest = GameTest;

struct Box {
  int left, top, width, height;
};

// Boxes are compared as text so that a failed check prints all four figures at once: {482, 668,
// 32, 60} becomes "482,668 32x60".
std::string Text(const Box& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.width) +
         "x" + std::to_string(b.height);
}

std::string BoxOf(const Form& f) {
  return Text({f.LeftPx(), f.TopPx(), f.ClientWidthPx(), f.ClientHeightPx()});
}

// These are edges, not sizes: each rectangle reads (left,top,right,bottom). An empty list gives an
// empty string, which Outline keeps apart from a window that has no region at all.
std::string Text(const std::vector<platform::Rect>& rects) {
  std::string s;
  for (const platform::Rect& r : rects) {
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
  }
  return s;
}

std::string Outline(const Form& f) {
  return f.WindowRegion() ? Text(f.WindowRegion()->Rects()) : "no region";
}

// Written in the same form as Outline, so a window's region can be compared directly with the
// outline of the picture record it should wear.
std::string RecordOutline(int index) {
  return Text(testing_support::PictureOutline(index).Rects());
}

// What a fighter's ▼ shows, one letter per row 1 to 16 of its outline: G all gauge green,
// R all red, - nothing of the outline, ? anything else.
std::string Gauge(const Form& fighter) {
  std::string rows;
  for (int y = 1; y <= 16; ++y) {
    int green = 0, red = 0, other = 0;
    // The whole client width is scanned and the outline picks the pixels, so the result does not
    // depend on where the gauge sits or how wide a row is.
    for (int x = 0; x < fighter.ClientWidthPx(); ++x) {
      if (!fighter.InsideOutline(x, y)) continue;
      const Color c = fighter.PixelAt(x, y);
      (c == kGreen ? green : c == kRed ? red : other) += 1;
    }
    // A single pixel of another colour, or red and green in the same row, makes the row '?'; a row
    // therefore counts as G or R only when every outlined pixel in it agrees.
    rows += other > 0 || (green > 0 && red > 0) ? '?' : green > 0 ? 'G' : red > 0 ? 'R' : '-';
  }
  return rows;
}

// The gauge expected with that many red rows, filled from the top: Reds(4) is four R followed by
// twelve G. rows must lie between 0 and 16, since a negative count would turn into a huge string
// length.
std::string Reds(int rows) {
  return std::string(static_cast<std::size_t>(rows), 'R') +
         std::string(static_cast<std::size_t>(16 - rows), 'G');
}

// std::unique drops only neighbouring repeats, which is enough because the clock readings are
// recorded in time order. Several key readings within one tick share a time and shrink to one
// entry.
std::vector<int64_t> Distinct(std::vector<int64_t> times) {
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

// The expected client boxes, in pixels, for one setting of twips per pixel.
struct Layout {
  int twips_per_pixel;
  Box form1, form2, form3, form4, form5;
};

// GoogleTest finds this by argument lookup and uses it to describe the parameter when a test
// fails.
void PrintTo(const Layout& layout, std::ostream* os) {
  *os << layout.twips_per_pixel << " twips a pixel";
}

class BoutLayout : public GameTest, public ::testing::WithParamInterface<Layout> {
 protected:
  // The simulated screen is built in the base constructor, so the parameter has to be passed up
  // here. GetParam is static, which allows the call before the parameter base is constructed.
  BoutLayout() : GameTest(GetParam().twips_per_pixel) {}
};

// Fighters 30 pixels either side of the centre with their bottoms on the ground line 728, each
// mark on its fighter, the COM's 6 pixels in, the banner centred one fighter height above.
// At 12 twips a pixel the fixed twip sizes make every window larger than its picture.
INSTANTIATE_TEST_SUITE_P(TwipsPerPixel, BoutLayout,
                         ::testing::Values(Layout{15,
                                                  {482, 668, 32, 60},
                                                  {542, 668, 32, 60},
                                                  {482, 645, 32, 23},
                                                  {548, 645, 32, 23},
                                                  {473, 575, 78, 33}},
                                           Layout{12,
                                                  {482, 653, 40, 75},
                                                  {542, 653, 40, 75},
                                                  {482, 624, 40, 29},
                                                  {548, 624, 40, 29},
                                                  {463, 537, 98, 41}}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, hence "At15" and "At12".
                           return "At" + std::to_string(info.param.twips_per_pixel);
                         });

TEST_P(BoutLayout, StartPlacesEveryWindow) {
  ScriptDraws({});
  Start();
  const Layout& want = GetParam();
  EXPECT_EQ(BoxOf(*form1), Text(want.form1));
  EXPECT_EQ(BoxOf(form1->form2()), Text(want.form2));
  EXPECT_EQ(BoxOf(form1->form3()), Text(want.form3));
  EXPECT_EQ(BoxOf(form1->form4()), Text(want.form4));
  EXPECT_EQ(BoxOf(form1->form5()), Text(want.form5));
  EXPECT_EQ(Gauge(*form1), Reds(0));
  EXPECT_EQ(Gauge(form1->form2()), Reds(0));
}

// One physical screen with the area its panels leave free, and the scale expected for it.
struct Desktop {
  const char* what;
  int width, height;
  platform::Rect work_area;  // device pixels
  int scale;                 // the largest
};

void PrintTo(const Desktop& d, std::ostream* os) {
  *os << d.what;
}

class ScaleCap : public GameTest, public ::testing::WithParamInterface<Desktop> {};

// At the largest scale the whole first bout is inside the work area: both fighters, their
// marks, the banner over them.
INSTANTIATE_TEST_SUITE_P(
    Desktops, ScaleCap,
    ::testing::Values(Desktop{"At1024x768", 1024, 768, {0, 0, 1024, 728}, 4},
                      Desktop{"At3840x2160", 3840, 2160, {0, 0, 3840, 2120}, 13},
                      Desktop{"NarrowAndTall", 600, 2000, {0, 0, 600, 1960}, 4},
                      Desktop{"PanelsLeftAndTop", 1366, 768, {64, 30, 1366, 768}, 4}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_P(ScaleCap, TheWholeBoutFits) {
  const Desktop& d = GetParam();
  const platform::GameTraits traits = game::Traits();
  // The scale follows from the size of the work area, not of the screen: with panels at the left
  // and top that is 1302 by 738. The narrow desktop gets only 4 despite its height of 1960,
  // because its width is the limit.
  const int scale = platform::LargestScale(d.work_area.right - d.work_area.left,
                                           d.work_area.bottom - d.work_area.top, traits.bout_width,
                                           traits.bout_height);
  EXPECT_EQ(scale, d.scale);
  const platform::ScaledScreen screen = platform::ScaleDown(scale, d.width, d.height, d.work_area);
  // The screen has to change before Start, which places the windows by it. The dialog frame is
  // carried over from the screen already simulated.
  sim.ScreenChanged(platform::ScreenInfoOf(screen, sim.Screen().dialog_frame));
  ScriptDraws({});
  Start();
  // The forms are measured in scaled pixels, so they are held against the scaled work area and not
  // against the device pixels in d.
  const platform::Rect& area = screen.work_area;
  for (Form* f : std::initializer_list<Form*>{form1.get(), &form1->form2(), &form1->form3(),
                                              &form1->form4(), &form1->form5()}) {
    EXPECT_GE(f->LeftPx(), area.left) << BoxOf(*f);
    EXPECT_GE(f->TopPx(), area.top) << BoxOf(*f);
    // The right and bottom edges are exclusive, so a window may end exactly on them, as a fighter
    // standing on the bottom of the work area does.
    EXPECT_LE(f->LeftPx() + f->ClientWidthPx(), area.right) << BoxOf(*f);
    EXPECT_LE(f->TopPx() + f->ClientHeightPx(), area.bottom) << BoxOf(*f);
  }
}

TEST_F(BoutTest, StartDressesAndStacksTheWindows) {
  ScriptDraws({});
  Start();
  Form& f2 = form1->form2();
  Form& f3 = form1->form3();
  Form& f4 = form1->form4();
  Form& f5 = form1->form5();

  EXPECT_EQ(form1->BackColor(), RGB(0, 0, 0));
  EXPECT_EQ(f2.BackColor(), RGB(80, 80, 80));
  EXPECT_EQ(f3.BackColor(), RGB(0, 255, 0));
  EXPECT_EQ(f4.BackColor(), RGB(255, 0, 0));
  // Both marks share the outline of record 0 and differ only in colour, while each fighter has a
  // record of its own.
  EXPECT_EQ(Outline(*form1), RecordOutline(2));
  EXPECT_EQ(Outline(f2), RecordOutline(8));
  EXPECT_EQ(Outline(f3), RecordOutline(0));
  EXPECT_EQ(Outline(f4), RecordOutline(0));
  EXPECT_EQ(Outline(f5), RecordOutline(1));
  // Pixels are summed up and checked once, so a banner painted wrongly gives one failure with a
  // count instead of one for each pixel.
  int unpainted = 0;
  for (int y = 0; y < f5.ClientHeightPx(); ++y) {
    for (int x = 0; x < f5.ClientWidthPx(); ++x) {
      unpainted += f5.InsideOutline(x, y) && f5.PixelAt(x, y) != kRed;
    }
  }
  EXPECT_EQ(unpainted, 0);
  EXPECT_EQ(f4.PixelAt(12, 5), RGB(255, 0, 0));

  EXPECT_TRUE(form1->Visible());
  EXPECT_TRUE(f2.Visible());
  EXPECT_FALSE(f3.Visible());
  EXPECT_FALSE(f4.Visible());
  EXPECT_TRUE(f5.Visible());
  EXPECT_LT(form1->StackOrder(), f2.StackOrder());
  EXPECT_LT(f2.StackOrder(), f3.StackOrder());
  EXPECT_LT(f3.StackOrder(), f4.StackOrder());
  EXPECT_LT(f4.StackOrder(), f5.StackOrder());

  EXPECT_EQ(state().ComLevel, 0);
  EXPECT_EQ(state().WinStreak, 0);
  EXPECT_TRUE(form1->Timer1.Enabled());
  // The start itself uses up no virtual time after arming the timer, so the first tick comes a
  // full interval later.
  EXPECT_EQ(sim.TimerDue(form1->Timer1), sim.Now() + 150);
}

TEST_F(BoutTest, GaugesShowTheCarriedDamageAndTheComStartsGreen) {
  ScriptDraws({});
  Start();
  // Each point of damage turns two rows red, up to all sixteen: 3 gives 6, and both 8 and 10 give
  // 16. The list falls back to 3 and 0 at the end to show that red rows turn green again.
  struct Row {
    float damage;
    int red_rows;
  };
  for (const Row& row : {Row{0, 0}, Row{3, 6}, Row{8, 16}, Row{10, 16}, Row{3, 6}, Row{0, 0}}) {
    SCOPED_TRACE(row.damage);
    state().PlayerDamage = row.damage;
    state().ComDamage = 5;
    // With the COM's gauge painted red beforehand, a StartBout that left the picture alone could
    // not pass the green check below.
    form1->form2().Picture1.FillBox(0, 0, 495, 255, kRed);  // the last COM's damage
    form1->StartBout();
    EXPECT_EQ(Gauge(*form1), Reds(row.red_rows));
    EXPECT_EQ(Gauge(form1->form2()), Reds(0));
    // StartBout draws the player's gauge from the damage without changing it, whereas the COM's
    // damage is cleared.
    EXPECT_EQ(state().PlayerDamage, row.damage);
    EXPECT_EQ(state().ComDamage, 0);
  }
}

TEST_F(BoutTest, StartBoutPutsEverythingBackWhereItBegan) {
  ScriptDraws({});
  Start();
  game::Form2& f2 = form1->form2();
  const std::vector<Form*> windows = {form1.get(), &f2, &form1->form3(), &form1->form4(),
                                      &form1->form5()};
  // The layout right after Start is the reference that the second StartBout has to reproduce.
  std::vector<std::string> boxes, outlines;
  for (Form* w : windows) {
    boxes.push_back(BoxOf(*w));
    outlines.push_back(Outline(*w));
  }

  sim.keys.Press(platform::VK_RIGHT);
  Tick(6);
  sim.keys.Release(platform::VK_RIGHT);
  Tick(1);
  // Both fighters must really have left their places, or the comparison after StartBout would
  // prove nothing.
  ASSERT_NE(BoxOf(*form1), boxes[0]);
  ASSERT_NE(BoxOf(f2), boxes[1]);
  // What a knock-out leaves behind.
  rgn::RGN_Show(6, *form1, false);
  rgn::RGN_Show(13, f2, false);
  form1->Move(0, 0);
  f2.Move(15000, 3000);
  form1->SetBackColor(kRed);
  f2.SetBackColor(kRed);
  form1->Picture1.SetVisible(false);
  f2.Picture1.SetVisible(false);
  form1->form3().Show();
  form1->form4().Show();
  form1->form5().Hide();
  // Clearing the state has to come first. The values set after it are all nonzero, so any field
  // that StartBout resets, or wrongly resets, can be told from one it leaves alone.
  state() = {};
  state().PlayerAction = 4;
  state().ComAction = 6;
  state().PlayerHurt = 2;
  state().ComHurt = 3;
  state().ComDamage = 7;
  state().PlayerDamage = 2;
  state().ComLevel = 1;
  state().WinStreak = 5;
  state().HighScore = 9;
  state().BannerTicks = 20;

  form1->StartBout();

  for (std::size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(windows[i]->Name());
    EXPECT_EQ(BoxOf(*windows[i]), boxes[i]);
    EXPECT_EQ(Outline(*windows[i]), outlines[i]);
  }
  EXPECT_EQ(form1->BackColor(), RGB(0, 0, 0));
  EXPECT_EQ(f2.BackColor(), RGB(80, 80, 80));
  EXPECT_TRUE(form1->Picture1.Visible());
  EXPECT_TRUE(f2.Picture1.Visible());
  EXPECT_FALSE(form1->form3().Visible());
  EXPECT_FALSE(form1->form4().Visible());
  EXPECT_TRUE(form1->form5().Visible());
  // The player's damage of 2 survives the restart and shows as four red rows.
  EXPECT_EQ(Gauge(*form1), Reds(4));

  const game::MatchState& s = state();
  EXPECT_EQ(s.BannerTicks, 0);
  EXPECT_EQ(s.ComDamage, 0);
  EXPECT_EQ(s.PlayerHurt, 0);
  EXPECT_EQ(s.ComHurt, 0);
  // A step or blow in progress runs on into the new bout; the run's figures stay.
  EXPECT_EQ(s.PlayerAction, 4);
  EXPECT_EQ(s.ComAction, 6);
  EXPECT_EQ(s.PlayerDamage, 2);
  EXPECT_EQ(s.ComLevel, 1);
  EXPECT_EQ(s.WinStreak, 5);
  EXPECT_EQ(s.HighScore, 9);
}

TEST_F(BoutTest, BannerHidesOnTheTwentiethTick) {
  ScriptDraws({});
  Start();
  for (int tick = 1; tick <= 25; ++tick) {
    Tick();
    ASSERT_EQ(form1->form5().Visible(), tick < 20) << "tick " << tick;
    // The count stops at 20 once the banner is hidden, so ticks 21 to 25 leave it there.
    ASSERT_EQ(state().BannerTicks, std::min(tick, 20)) << "tick " << tick;
  }
}

TEST_F(BoutTest, StartBoutRestartsTheBannerCount) {
  ScriptDraws({});
  Start();
  Tick(10);
  ASSERT_EQ(state().BannerTicks, 10);
  form1->StartBout();
  EXPECT_EQ(state().BannerTicks, 0);
  // Had the ten earlier ticks still counted, the banner would be gone after ten more; it has to
  // last 19 and vanish on the twentieth.
  Tick(19);
  EXPECT_TRUE(form1->form5().Visible());
  Tick();
  EXPECT_FALSE(form1->form5().Visible());
  // Hidden, it shows again at the next bout.
  form1->StartBout();
  EXPECT_TRUE(form1->form5().Visible());
  EXPECT_EQ(state().BannerTicks, 0);
}

// The next judge call knocks the COM out: a flight of waits, then a message box, in one tick.
class KnockOutTick : public GameTest {
 protected:
  void SetUp() override {
    ScriptDraws({});
    Start();
    Tick();  // the first tick, at 150 ms
    // Hooked up only after the first tick, so the first time recorded is 300, that of the
    // knock-out tick.
    sim.keys.before_query = [this](std::size_t) {
      reads.push_back(sim.Now());
      // The callback is taken out before it is called, so it runs once even if the keys are read
      // again while it is running.
      if (on_first_read) std::exchange(on_first_read, {})();
    };
    // Set between two ticks, so that the tick a test runs next is the one that ends in the
    // knock-out.
    state().ComDamage = 9;
    state().ComHurt = 3;
  }

  // Every tick reads the keys as it begins; the clock at each reading.
  std::vector<int64_t> reads;
  std::function<void()> on_first_read;
};

TEST_F(KnockOutTick, TheNextTickComes150msAfterABlockingTickEnds) {
  // The box is answered after 2000 ms of virtual time. As the tick ends with that answer, the end
  // is the time of the message plus 2000.
  sim.message_answers.push_back({platform::MsgBoxResult::Ok, 2000});
  Tick();
  const int64_t end = sim.Now();
  ASSERT_EQ(sim.messages.size(), 1u);
  EXPECT_EQ(sim.messages[0].at_ms + 2000, end);
  EXPECT_EQ(sim.TimerDue(form1->Timer1), end + 150);

  Tick();
  // One reading at 300 and the next at end + 150 show that no other tick began while the blocking
  // one ran.
  EXPECT_EQ(Distinct(reads), (std::vector<int64_t>{300, end + 150}));
}

TEST_F(KnockOutTick, ARightClickDuringTheFlightStartsNoTickInsideIt) {
  std::optional<std::pair<int, int>> body;
  // The search starts at row 17, below the sixteen gauge rows, and stops at the first pixel inside
  // the outline, so the click lands on the fighter's body.
  for (int y = 17; y < form1->ClientHeightPx() && !body; ++y) {
    for (int x = 0; x < form1->ClientWidthPx() && !body; ++x) {
      if (form1->InsideOutline(x, y)) body = {x, y};
    }
  }
  ASSERT_TRUE(body);
  bool armed_after_click = false;
  on_first_read = [&] {
    // Delivered by the first wait of the flight.
    sim.PressMouse(*form1, 2, body->first, body->second);
    // Posted behind the mouse press, so the timer is looked at after the click has been handled
    // but while the flight is still going on.
    sim.Post([&] { armed_after_click = sim.TimerArmed(form1->Timer1); });
  };
  const int fires = sim.timer_fires;

  Tick();
  const int64_t end = sim.Now();
  EXPECT_EQ(sim.popups, (std::vector<std::string>{"mpop"}));
  EXPECT_TRUE(armed_after_click);
  // The re-enabled timer fell due inside the tick: counted, but no tick ran.
  EXPECT_EQ(sim.timer_fires, fires + 2);
  // The due time is counted from the end of the tick, not from the moment the click armed the
  // timer again.
  EXPECT_EQ(sim.TimerDue(form1->Timer1), end + 150);

  Tick();
  EXPECT_EQ(Distinct(reads), (std::vector<int64_t>{300, end + 150}));
}

TEST_F(BoutTest, ClosingThePlayersWindowUnloadsTheRestAndEnds) {
  struct Way {
    const char* what;
    void (*close)(Form&);
  };
  const Way ways[] = {
      {"close box", [](Form& f) { f.DispatchCloseBox(); }},
      {"unload", [](Form& f) { f.Unload(); }},
  };
  // Start replaces form1, so the second way of closing gets a freshly started game on the same
  // simulated desktop.
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    ScriptDraws({});
    Start();
    // Left empty when closing returns normally, so a game that fails to end the process does not
    // pass for one that ended with status 0.
    std::optional<int> status;
    try {
      way.close(*form1);
    } catch (const ProcessEnded& ended) {
      status = ended.status;
    }
    EXPECT_EQ(status, 0);
    std::set<std::string> loaded;
    // Only the names in the list below must be gone. Form1 may still count as loaded, since the
    // process ends while it is being unloaded.
    for (Form* f : Form::LoadedForms()) loaded.insert(f->Name());
    for (const char* name : {"Form2", "Form3", "Form4", "Form5", "frm_RGN_Picture"}) {
      EXPECT_EQ(loaded.count(name), 0u) << name;
    }
    // Quitting asks nothing: neither way of closing may bring up a message box.
    EXPECT_TRUE(sim.messages.empty());
  }
}

}  // namespace

/*
 * Checks what a mouse press on the player's window does: the left button restarts the 150 ms tick
 * timer, the right one opens the popup menu with the best streak, the version dialog and the item
 * that ends the program. The tests script the simulator first (menu_choices, modal_actions, the
 * before_query hook), then press on a pixel found by FigurePixel and look at the recorded popups,
 * modals, messages, write count and the timer's next due time. Expectations about an open menu or
 * dialog sit in callbacks that run while it is up, so a flag or a recorded list afterwards proves
 * that the callback ran. The last tests press while a knock-out is in flight, when events run
 * inside a tick that has not ended.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "rgn/builtin_assets.h"
#include "tests/unit/sim_fixture.h"

namespace {

using platform::sim::ProcessEnded;
namespace fs = std::filesystem;

constexpr int kLeft = 1, kRight = 2;

// A position in client pixels of the form that is pressed.
struct Point {
  int x, y;
};

// A pixel of the window's figure that no picture box covers, or with `on_gauge` one that the
// gauge box covers.
Point FigurePixel(const platform::Form& form, bool on_gauge = false) {
  // Scans row by row and takes the first pixel inside the outline that fits, so the result depends
  // on the outline and on the boxes visible at the time of the call.
  for (int y = 0; y < form.ClientHeightPx(); ++y) {
    for (int x = 0; x < form.ClientWidthPx(); ++x) {
      if (!form.InsideOutline(x, y)) continue;
      bool in_box = false;
      for (const auto& control : form.Controls()) {
        if (control->Kind() != platform::ControlKind::PictureBox || !control->Visible()) continue;
        const auto& box = static_cast<const platform::PictureBox&>(*control);
        // The far edges are exclusive: a box at 10 that is 5 wide covers 10 to 14. The result is
        // gathered over the visible boxes, since a pixel counts as free when none of them covers
        // it.
        in_box |= x >= box.LeftPx() && y >= box.TopPx() &&
                  x < box.LeftPx() + box.surface().Width() &&
                  y < box.TopPx() + box.surface().Height();
      }
      // One comparison serves both modes: with on_gauge false it accepts an uncovered pixel, with
      // on_gauge true a covered one.
      if (in_box == on_gauge) return {x, y};
    }
  }
  // ADD_FAILURE marks the test as failed but does not leave it, so a point still has to be
  // returned.
  ADD_FAILURE() << "no such pixel on " << form.Name();
  return {0, 0};
}

class MenuTest : public testing_support::StrictGameTest {
 protected:
  // Replaces the whole settings file. The stream is a temporary, so the file is flushed and closed
  // before the call returns and a following Start() reads the full text; binary mode keeps the
  // line ends as plain \n on each platform.
  void Store(const std::string& value) {
    std::ofstream(IniPath(), std::ios::binary) << "[Data]\nHISCORE=" << value << "\n";
  }
  // A press on the window, delivered at once.
  void Press(platform::Form& form, int button, Point at) {
    // PressMouse just queues the press; DoEvents runs its handler, including a menu or dialog it
    // opens. The knock-out tests leave out DoEvents so that the press waits for the flight.
    sim.PressMouse(form, button, at.x, at.y);
    sim.DoEvents();
  }
  void RightClickPlayer() { Press(*form1, kRight, FigurePixel(*form1)); }
  // The simulated time at which the next tick is due, an absolute time and not a remaining delay;
  // hence the comparisons with sim.Now() + 150.
  int64_t TimerDue() { return sim.TimerDue(form1->Timer1); }
  // True when no tick ran meanwhile: every tick reads the keys.
  std::function<bool()> NoTickSince() {
    const std::size_t queries = sim.keys.Queries().size();
    const int banner = state().BannerTicks;
    // The two counts are copied at the time of the call, while the fixture is reached through this
    // and read again when the returned function runs.
    return [this, queries, banner] {
      return sim.keys.Queries().size() == queries && state().BannerTicks == banner;
    };
  }
};

TEST_F(MenuTest, BestStreakIsReadAtStartUpAndShownInTheMenu) {
  struct Case {
    std::optional<std::string> stored;  // none: no settings file
    int32_t high_score;
    const char* caption;
  };
  // The number is rounded half to even (2.5 gives 2, 3.5 gives 4) and held to the 32-bit range at
  // both ends; text that is no number gives 0. The caption has a leading space where a minus sign
  // would stand. In the last case the digits make 1e400 and the exponent brings it down to 1e390,
  // still beyond a double, so it saturates too.
  const Case cases[] = {
      {std::nullopt, 0, " 0人抜き"},
      {"12", 12, " 12人抜き"},
      {"2.5", 2, " 2人抜き"},
      {"3.5", 4, " 4人抜き"},
      {"abc", 0, " 0人抜き"},
      {" 7 ", 7, " 7人抜き"},
      {"-3", -3, "-3人抜き"},
      {"99999999999", 2147483647, " 2147483647人抜き"},
      {"-99999999999", -2147483647 - 1, "-2147483648人抜き"},
      {"1e400", 2147483647, " 2147483647人抜き"},
      // Too small for a double is an underflow: 0, not a saturated end.
      {"1e-400", 0, " 0人抜き"},
      {"-1e-400", 0, " 0人抜き"},
      {"0.000001e-400", 0, " 0人抜き"},
      {"1" + std::string(400, '0') + "e-10", 2147483647, " 2147483647人抜き"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("no file"));
    // Removes what the previous case stored, so that the case without a value really starts with
    // no file.
    fs::remove(IniPath());
    if (c.stored) Store(*c.stored);
    Start();
    EXPECT_EQ(state().HighScore, c.high_score);
    EXPECT_EQ(form1->menu().hi->Caption, c.caption);
  }
  // Reading the best streak, even a malformed or saturated one, must not write it back.
  EXPECT_EQ(writes, 0);
}

// The menu shows the best streak stored, not only the one read at start-up.
TEST_F(MenuTest, NewBestIsShownInTheMenu) {
  Start();
  // Damage 9 with the hurt stage at 3 makes the next tick knock the COM out, which counts as a won
  // bout: the streak goes from 0 to 1 and beats the best of 0.
  state().ComDamage = 9;
  state().ComHurt = 3;
  Tick();
  ASSERT_EQ(rgn::mod_RGN_Proc::RGN_ReadIni("Data", "HISCORE"), "1");
  EXPECT_EQ(form1->menu().hi->Caption, " 1人抜き");
  // A streak that another copy of the game has beaten meanwhile is not stored, nor shown.
  Store("5");
  // This win makes the streak 2, above the 1 stored before but below the 5 now in the file, so the
  // caption stays at 1 and shows neither 2 nor 5.
  state().ComDamage = 9;
  state().ComHurt = 3;
  Tick();
  EXPECT_EQ(state().WinStreak, 2);
  EXPECT_EQ(form1->menu().hi->Caption, " 1人抜き");
}

TEST_F(MenuTest, LeftPressRestartsTheTimerWithoutAMenu) {
  Start();
  sim.Advance(100);
  // 100 ms of the first 150 have passed. The press at 100 starts a full interval anew, so the tick
  // moves from 150 to 250: nothing at 249, one tick at 250.
  ASSERT_EQ(TimerDue(), 150);
  Press(*form1, kLeft, FigurePixel(*form1));
  EXPECT_TRUE(sim.popups.empty());
  EXPECT_EQ(TimerDue(), 250);
  sim.Advance(149);
  EXPECT_EQ(state().BannerTicks, 0);
  sim.Advance(1);
  EXPECT_EQ(state().BannerTicks, 1);
}

TEST_F(MenuTest, RightPressOpensTheMenuAndTheGameStandsStillMeanwhile) {
  Start();
  // An extra item whose click runs while the popup has not yet returned.
  bool clicked = false;
  form1->menu().mpop.Add("probe", "probe", [&] {
    clicked = true;
    EXPECT_FALSE(sim.TimerArmed(form1->Timer1));
    const auto still = NoTickSince();
    // 1000 ms would hold six ticks of 150 ms if the timer were still running.
    sim.Advance(1000);
    EXPECT_TRUE(still());
  });
  sim.menu_choices = {"probe", ""};
  sim.Advance(100);
  for (int opening = 0; opening < 2; ++opening) {
    RightClickPlayer();
    // The interval is counted from the moment the menu has closed, so the time spent in it does
    // not shorten the wait for the next tick.
    EXPECT_EQ(TimerDue(), sim.Now() + 150);
  }
  // Without this check the expectations inside the click would be skipped silently if the item
  // were not run.
  EXPECT_TRUE(clicked);
  EXPECT_EQ(sim.popups, (std::vector<std::string>{"mpop", "mpop"}));
}

TEST_F(MenuTest, PressesElsewhereAreIgnored) {
  Start();
  form1->form3().Show();
  form1->form4().Show();
  sim.Advance(100);
  struct Case {
    platform::Form* form;
    bool on_gauge;
  };
  // The last case presses the player's own window, but on its gauge box, which must not react as
  // the figure around it does.
  const Case cases[] = {{&form1->form2(), false},
                        {&form1->form3(), false},
                        {&form1->form4(), false},
                        {&form1->form5(), false},
                        {form1.get(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form->Name() + (c.on_gauge ? " gauge" : ""));
    for (int button : {kLeft, kRight}) Press(*c.form, button, FigurePixel(*c.form, c.on_gauge));
    EXPECT_TRUE(sim.popups.empty());
    // The clock stands at 100 throughout, so a restart by one of these presses would show as 250.
    EXPECT_EQ(TimerDue(), 150) << "the timer was restarted";
  }
}

TEST_F(MenuTest, HiScoreItemDoesNothing) {
  Store("4");
  Start();
  sim.menu_choices = {"hi"};
  RightClickPlayer();
  EXPECT_EQ(sim.popups.size(), 1u);
  EXPECT_TRUE(sim.modals.empty());
  EXPECT_TRUE(sim.messages.empty());
  EXPECT_EQ(TimerDue(), sim.Now() + 150);
  EXPECT_EQ(form1->menu().hi->Caption, " 4人抜き");
  Tick();
  EXPECT_EQ(state().BannerTicks, 1);
}

TEST_F(MenuTest, EndQuitsAtOnceAndStoresNothing) {
  Store("2");
  Start();
  state().WinStreak = 5;  // better than the best, yet only a won bout stores it
  sim.menu_choices = {"mend"};
  ExpectQuit([&] { RightClickPlayer(); });
  EXPECT_TRUE(sim.messages.empty());
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(rgn::mod_RGN_Proc::RGN_ReadIni("Data", "HISCORE"), "2");
}

// The system asking the game to close (SIGTERM and the like, Windows' WM_CLOSE and
// WM_ENDSESSION) ends it as 終了 does, whether the game plays or its version dialog is open.
TEST_F(MenuTest, EndApplicationEndsAsTheMenuDoes) {
  Store("2");
  Start();
  Tick(3);
  state().WinStreak = 5;
  ExpectQuit([] { platform::EndApplication(); });
  EXPECT_TRUE(sim.messages.empty());
  EXPECT_EQ(writes, 0);

  // The first half ended the program, so the game is started again before the dialog is opened.
  Start();
  sim.menu_choices = {"mver"};
  // Runs while the dialog is up, so the request to end comes from inside the modal call and has to
  // get out through it and the menu.
  sim.modal_actions = {[](platform::Form&) { platform::EndApplication(); }};
  ExpectQuit([&] { RightClickPlayer(); });
}

TEST_F(MenuTest, MenuFormUnloadEndsTheProcess) {
  Start();
  ExpectQuit([&] { form1->menu().Unload(); });
}

TEST_F(MenuTest, VersionDialogIsModalAndHoldsTheGame) {
  Start();
  sim.Advance(100);
  sim.menu_choices = {"mver"};
  bool looked = false;
  sim.modal_actions = {[&](platform::Form& dialog) {
    looked = true;
    EXPECT_EQ(&dialog, form1->version());
    EXPECT_TRUE(dialog.Visible());
    EXPECT_FALSE(sim.TimerArmed(form1->Timer1));
    const auto still = NoTickSince();
    // Long enough for thirteen ticks of 150 ms if the dialog did not hold the game.
    sim.Advance(2000);
    EXPECT_TRUE(still());
    // Closes the dialog from within, which lets the modal call and then the right click return;
    // after that version() is null again.
    static_cast<platform::CommandButton*>(dialog.FindControl("Command1"))->Click();
  }};
  RightClickPlayer();
  EXPECT_TRUE(looked);
  EXPECT_EQ(sim.modals, (std::vector<std::string>{"frm_Version"}));
  EXPECT_EQ(form1->version(), nullptr);
  EXPECT_EQ(TimerDue(), sim.Now() + 150);
}

TEST_F(MenuTest, VersionDialogLayout) {
  Start();
  sim.menu_choices = {"mver"};
  // The layout is checked from inside the modal action because the form exists just while the
  // dialog is open.
  sim.modal_actions = {[&](platform::Form& d) {
    EXPECT_EQ(d.Caption(), "バージョン情報");
    EXPECT_EQ(d.Border, platform::BorderStyle::FixedDialog);
    EXPECT_FALSE(d.ShowInTaskbar);
    EXPECT_EQ(d.Icon, &rgn::kProgramIcon);
    // Client 3945 x 1125 twips, 263 x 75 pixels; the frame adds 6 x 29.
    EXPECT_EQ(d.ClientWidthPx(), 263);
    EXPECT_EQ(d.ClientHeightPx(), 75);
    EXPECT_EQ(d.Width(), 269 * 15);
    EXPECT_EQ(d.Height(), 104 * 15);
    // Centred: (15360 - 4035) \ 2 = 5662 twips lands on pixel 377; (11520 - 1560) \ 2 = 4980.
    EXPECT_EQ(d.LeftPx(), 377);
    EXPECT_EQ(d.TopPx(), 332);

    struct Place {
      const char* name;
      float left, top, width, height;
    };
    for (const Place& p :
         {Place{"Image1", 180, 210, 480, 480}, Place{"Label3", 765, 180, 2190, 285},
          Place{"Label2", 1515, 525, 1515, 285}, Place{"Command1", 3075, 120, 795, 345},
          Place{"Label1", 780, 930, 2775, 225}}) {
      const platform::Control* c = d.FindControl(p.name);
      // ASSERT_NE leaves this lambda, not the test, and keeps the lines below from using a null
      // control.
      ASSERT_NE(c, nullptr) << p.name;
      EXPECT_EQ(c->Left, p.left) << p.name;
      EXPECT_EQ(c->Top, p.top) << p.name;
      EXPECT_EQ(c->Width, p.width) << p.name;
      EXPECT_EQ(c->Height, p.height) << p.name;
    }
    // The controls looked up from here to the OK button need no null check of their own, as the
    // loop above has already found each of them by name.
    const auto& image = static_cast<const platform::Image&>(*d.FindControl("Image1"));
    EXPECT_EQ(image.Source, &rgn::kProgramIcon);

    const auto& title = static_cast<const platform::Label&>(*d.FindControl("Label3"));
    EXPECT_EQ(title.Caption, "Gorotta");
    EXPECT_EQ(title.Align, platform::Alignment::Center);
    EXPECT_EQ(title.LabelFont.name, "ＭＳ Ｐ明朝");
    EXPECT_EQ(title.LabelFont.points, 11.25);
    EXPECT_TRUE(title.LabelFont.bold);
    EXPECT_TRUE(title.LabelFont.japanese);

    const auto& version = static_cast<const platform::Label&>(*d.FindControl("Label2"));
    EXPECT_EQ(version.Caption, "Version 1.0.0");
    EXPECT_EQ(version.LabelFont.name, "Times New Roman");
    EXPECT_EQ(version.LabelFont.points, 9.75);
    EXPECT_TRUE(version.LabelFont.bold);

    const auto& ok = static_cast<const platform::CommandButton&>(*d.FindControl("Command1"));
    EXPECT_EQ(ok.Caption, "OK");
    EXPECT_TRUE(ok.Default);

    struct Rule {
      const char* name;
      float x1, y1, x2, y2;
      platform::Color color;
      int width;
    };
    const platform::Color white = platform::RGB(255, 255, 255);
    // The rules run from left of the client area to far beyond its 3945 twips, so they cross the
    // whole dialog. Line1_3 lies 15 twips, one pixel, below the two white ones.
    for (const Rule& r : {Rule{"Line1_2", -135, 870, 10330, 870, white, 1},
                          Rule{"Line1_3", -45, 885, 10330, 885, platform::kWindowTextColor, 2},
                          Rule{"Line1_4", -60, 870, 10330, 870, white, 1}}) {
      const auto* line = static_cast<const platform::Line*>(d.FindControl(r.name));
      ASSERT_NE(line, nullptr) << r.name;
      EXPECT_EQ(std::vector<float>({line->X1, line->Y1, line->X2, line->Y2}),
                std::vector<float>({r.x1, r.y1, r.x2, r.y2}))
          << r.name;
      EXPECT_EQ(line->BorderColor, r.color) << r.name;
      EXPECT_EQ(line->BorderWidth, r.width) << r.name;
    }
  }};
  RightClickPlayer();
  EXPECT_EQ(sim.modals.size(), 1u);
}

TEST_F(MenuTest, VersionDialogClosesByOkOrTheCloseBoxAndIsFreshEachTime) {
  Start();
  sim.menu_choices = {"mver", "mver"};
  // Returns a reference, so the same helper reads the caption and overwrites it.
  auto label = [](platform::Form& d) -> std::string& {
    return static_cast<platform::Label*>(d.FindControl("Label2"))->Caption;
  };
  std::vector<std::string> seen;
  sim.modal_actions = {[&](platform::Form& d) {
                         seen.push_back(label(d));
                         // The text and the position are spoiled on purpose: the second opening
                         // must show the original caption and the centred place again, which a
                         // dialog kept and reused would not.
                         label(d) = "scribbled";
                         d.Move(0, 0);
                         static_cast<platform::CommandButton*>(d.FindControl("Command1"))->Click();
                       },
                       [&](platform::Form& d) {
                         seen.push_back(label(d));
                         EXPECT_EQ(d.LeftPx(), 377);
                         EXPECT_EQ(d.TopPx(), 332);
                         d.DispatchCloseBox();
                       }};
  RightClickPlayer();
  EXPECT_EQ(form1->version(), nullptr) << "OK left the dialog open";
  RightClickPlayer();
  EXPECT_EQ(form1->version(), nullptr) << "the close box left the dialog open";
  EXPECT_EQ(seen, (std::vector<std::string>{"Version 1.0.0", "Version 1.0.0"}));
  EXPECT_EQ(sim.modals.size(), 2u);
  // Both actions were used up, so each way of closing was really tried.
  EXPECT_TRUE(sim.modal_actions.empty());
}

// The flight of a knock-out lets events run with the timer off; a right click then opens the
// menu, which switches the timer on again, yet the next tick still waits for the running one.
TEST_F(MenuTest, RightClickDuringAKnockOutStartsNoTickInside) {
  Start();
  for (const char* choice : {"", "mver"}) {
    SCOPED_TRACE(testing::Message() << "choice '" << choice << "'");
    sim.popups.clear();
    sim.menu_choices = {choice};
    std::vector<int64_t> tick_starts;  // every tick reads the keys first
    bool posted = false, enabled_after_menu = false;
    // Called before each key query. Queries of one tick share the same simulated time, so
    // comparing with the last entry records each tick once.
    sim.keys.before_query = [&](std::size_t) {
      if (tick_starts.empty() || tick_starts.back() != sim.Now()) tick_starts.push_back(sim.Now());
      if (posted) return;
      posted = true;
      // Delivered by the flight's first wait.
      sim.PressMouse(*form1, kRight, FigurePixel(*form1).x, FigurePixel(*form1).y);
      // Queued behind the press, so it runs after the menu has closed and sees the timer as the
      // menu left it, while the knock-out tick is still in its flight.
      sim.Post([&] { enabled_after_menu = form1->Timer1.Enabled(); });
    };
    const int64_t start = TimerDue();
    state().ComDamage = 9;
    state().ComHurt = 3;
    Tick();
    EXPECT_EQ(sim.popups, std::vector<std::string>{"mpop"});
    EXPECT_TRUE(enabled_after_menu);
    ASSERT_EQ(sim.messages.size(), 1u);
    const int64_t end = sim.messages[0].at_ms;
    // The flight takes 21 steps of 50 ms, 1050 ms in all, and the result box follows it at once.
    EXPECT_EQ(end, start + int64_t{21} * 50);
    // Although the menu switched the timer on early in the flight, the next interval is counted
    // from the end of the running tick.
    EXPECT_EQ(TimerDue(), end + 150);
    Tick(2);
    // The 1050 ms of flight span seven timer intervals, yet no start is recorded between the
    // knock-out tick and end + 150.
    EXPECT_EQ(tick_starts, (std::vector<int64_t>{start, end + 150, end + 300}));
    // The count starts over with the new bout, so it holds just the two ticks run since.
    EXPECT_EQ(state().BannerTicks, 2);
    // The hook refers to locals of this loop pass and must be gone before they are.
    sim.keys.before_query = {};
    sim.messages.clear();
  }
}

TEST_F(MenuTest, EndDuringAKnockOutQuitsThere) {
  Start();
  sim.menu_choices = {"mend"};
  bool posted = false;
  sim.keys.before_query = [&](std::size_t) {
    // Queued during the tick's first key query and delivered by a wait of the flight, so the end
    // item is chosen in the middle of the knock-out.
    if (!posted) sim.PressMouse(*form1, kRight, FigurePixel(*form1).x, FigurePixel(*form1).y);
    posted = true;
  };
  state().ComDamage = 9;
  state().ComHurt = 3;
  try {
    Tick();
    FAIL() << "the game went on";
  } catch (const ProcessEnded& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_TRUE(sim.messages.empty()) << "the bout was played to its end";
  // The streak of 1 would have beaten the best of 0, but the program ended before the win was
  // stored.
  EXPECT_EQ(writes, 0);
}

}  // namespace

// The desktop under a running game: the work area or the screen changing in mid-bout, and
// figures closed from outside.

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/sim_fixture.h"

namespace {

using platform::Form;
using platform::Rect;
using platform::ScreenInfo;
using testing_support::GameTest;

using DesktopTest = GameTest;

struct Place {
  int left, bottom;
  bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) {
  return out << "(left " << p.left << ", bottom " << p.bottom << ")";
}

Place PlaceOf(const Form& f) {
  return {f.LeftPx(), f.TopPx() + f.ClientHeightPx()};
}

struct Change {
  const char* what;
  int width, height;
  Rect work_area;
  int ground;
  int player_left, com_left;  // after the tick that follows the change
};

// The COM walks in a pixel a tick from 542: it stands at 541 when the desktop changes and
// steps to 540 in the next tick, unless it has to be brought back inside the screen.
const Change kChanges[] = {
    {"the panel grows", 1024, 768, {0, 0, 1024, 686}, 686, 482, 540},
    {"the panel goes", 1024, 768, {0, 0, 1024, 768}, 768, 482, 540},
    {"the panel moves to the top", 1024, 768, {0, 30, 1024, 768}, 768, 482, 540},
    {"the panel moves to the left", 1024, 768, {40, 0, 1024, 768}, 768, 482, 540},
    {"a taller screen", 1024, 1024, {0, 0, 1024, 994}, 994, 482, 540},
    {"a narrower screen: the COM is brought back inside",
     560,
     600,
     {0, 0, 560, 570},
     570,
     482,
     560 - 32 - 1},
    {"a much narrower screen: both are brought back",
     400,
     300,
     {0, 0, 400, 270},
     270,
     400 - 32,
     400 - 32 - 1},
};

TEST_F(DesktopTest, FiguresFollowTheGroundLineByTheNextTick) {
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.what);
    ScriptDraws({});
    sim.ScreenChanged(testing_support::Screen1024());
    Start();
    Tick();
    ASSERT_EQ(PlaceOf(form1->form2()), (Place{541, 728}));

    ScreenInfo changed = sim.Screen();
    changed.width_px = change.width;
    changed.height_px = change.height;
    changed.work_area = change.work_area;
    sim.ScreenChanged(changed);
    Tick();

    game::Form1& f1 = *form1;
    EXPECT_EQ(PlaceOf(f1), (Place{change.player_left, change.ground}));
    EXPECT_EQ(PlaceOf(f1.form2()), (Place{change.com_left, change.ground}));
    const int heads = change.ground - f1.ClientHeightPx();
    EXPECT_EQ(PlaceOf(f1.form3()), (Place{change.player_left, heads}));
    EXPECT_EQ(PlaceOf(f1.form4()), (Place{change.com_left + 6, heads}));
    EXPECT_EQ(PlaceOf(f1.form5()).bottom, heads - f1.form2().ClientHeightPx());
    EXPECT_LE(f1.form5().LeftPx() + f1.form5().ClientWidthPx(), change.width);

    // Placed once: the next tick walks on from there.
    Tick();
    EXPECT_EQ(PlaceOf(f1), (Place{change.player_left, change.ground}));
    EXPECT_EQ(PlaceOf(f1.form2()).bottom, change.ground);
    form1.reset();
  }
}

// The follow comes first in the tick; the COM then takes its own step from where it was put,
// and nothing holds it inside the screen afterwards: a step back leaves it a pixel out.
TEST_F(DesktopTest, TheComBroughtInsideStillStepsInThatTick) {
  ScriptDraws({});
  Start();
  Tick(8);
  game::Form1& f1 = *form1;
  ASSERT_EQ(f1.form2().LeftPx(), 534);
  ASSERT_EQ(state().ComAction, 0);

  ScreenInfo narrow = sim.Screen();
  narrow.width_px = 520;
  narrow.height_px = 400;
  narrow.work_area = {0, 0, 520, 370};
  sim.ScreenChanged(narrow);
  // Put at 520 - 32, the COM overlaps the player by 26 pixels and decides: a step back.
  ScriptDraws({1.5 / 5});
  Tick();
  EXPECT_EQ(PlaceOf(f1.form2()), (Place{520 - 32 + 1, 370}));
  EXPECT_EQ(f1.form4().LeftPx(), 520 - 32 + 1 + 6);
  Tick();
  EXPECT_EQ(PlaceOf(f1.form2()), (Place{520 - 32 + 2, 370}));
}

// What the backend hears, one line per change in the order reported: a new size or place, a
// new outline, new pixels, a window shown, hidden or raised.
class ChangeLog {
 public:
  explicit ChangeLog(platform::sim::SimBackend& sim) : sim_(sim) {
    sim_.on_change = [this](const Form& f, uint32_t changes) { Add(f, changes); };
  }
  ~ChangeLog() { sim_.on_change = nullptr; }

  std::vector<std::string> lines;
  std::function<void(const std::string&)> after_each;

 private:
  void Add(const Form& f, uint32_t changes) {
    std::string line = f.Name();
    if (changes & platform::kRaise) {
      line += " raised";
    } else if (changes & platform::kVisibility) {
      line += f.Visible() ? " shown" : " hidden";
    } else if (changes & platform::kShape) {
      line += " cut";
    } else if (changes & platform::kGeometry) {
      line += " at " + std::to_string(f.LeftPx()) + "," + std::to_string(f.TopPx()) + " " +
              std::to_string(f.ClientWidthPx()) + "x" + std::to_string(f.ClientHeightPx());
    } else if (changes & platform::kPixels) {
      line += " painted";
    } else {
      return;
    }
    lines.push_back(line);
    if (after_each) after_each(line);
  }

  platform::sim::SimBackend& sim_;
};

TEST_F(DesktopTest, StartBoutReadsTheGroundAfreshForEachFigure) {
  ScriptDraws({});
  ChangeLog log(sim);
  // The panel grows by 40 pixels as soon as the player stands in place.
  log.after_each = [this](const std::string& line) {
    if (line != "Form1 at 482,668 32x60") return;
    ScreenInfo taller_panel = sim.Screen();
    taller_panel.work_area.bottom = 688;
    sim.ScreenChanged(taller_panel);
  };
  Start();
  // Each figure is sized, cut and coloured, then placed; the COM is shown once placed; each
  // reading of the ground after the player's sees the new line.
  const std::vector<std::string> want = {
      "Form5 at 0,0 0x33",
      "Form5 at 0,0 78x33",
      "Form5 cut",
      "Form5 painted",
      "Form5 shown",
      "Form1 at 0,0 0x60",
      "Form1 at 0,0 32x60",
      "Form1 cut",
      "Form1 painted",
      "Form1 at 482,668 32x60",
      "Form2 at 0,0 0x60",
      "Form2 at 0,0 32x60",
      "Form2 cut",
      "Form2 painted",
      "Form2 at 542,628 32x60",
      "Form2 shown",
      "Form3 at 0,0 0x23",
      "Form3 at 0,0 32x23",
      "Form3 cut",
      "Form3 painted",
      "Form3 at 482,605 32x23",
      "Form4 at 0,0 0x23",
      "Form4 at 0,0 32x23",
      "Form4 cut",
      "Form4 painted",
      "Form4 at 548,605 32x23",
      "Form5 at 473,535 78x33",
      "Form1 painted",
      "Form2 painted",
      "Form1 raised",
      "Form2 raised",
      "Form3 raised",
      "Form4 raised",
      "Form5 raised",
      "Form3 hidden",
      "Form4 hidden",
      "Form1 painted",
  };
  EXPECT_EQ(log.lines, want);

  // The next tick's follow of the desktop stands them all on the new line.
  Tick();
  game::Form1& f1 = *form1;
  EXPECT_EQ(PlaceOf(f1), (Place{482, 688}));
  EXPECT_EQ(PlaceOf(f1.form2()), (Place{541, 688}));
  EXPECT_EQ(PlaceOf(f1.form5()), (Place{473, 688 - 60 - 60}));
}

TEST_F(DesktopTest, AnUnchangedDesktopLeavesAFighterOffTheScreenWhereItIs) {
  ScriptDraws({});
  Start();
  form1->Move(-600, form1->Top());
  Tick();
  EXPECT_EQ(form1->LeftPx(), -40);
}

TEST_F(DesktopTest, ClosingAnotherFigureFromOutsideChangesNothing) {
  ScriptDraws({});
  Start();
  game::Form1& f1 = *form1;
  for (Form* figure : std::vector<Form*>{&f1.form2(), &f1.form3(), &f1.form4(), &f1.form5()}) {
    SCOPED_TRACE(figure->Name());
    const bool visible = figure->Visible();
    figure->DispatchCloseBox();
    EXPECT_TRUE(figure->IsLoaded());
    EXPECT_EQ(figure->Visible(), visible);
  }
  // The game goes on: the COM walks in.
  const int com = f1.form2().LeftPx();
  Tick(3);
  EXPECT_EQ(f1.form2().LeftPx(), com - 3);
  EXPECT_TRUE(sim.messages.empty());
  // The program's own unloads still take them away: closing the player's window ends all.
  ExpectQuit([&] { f1.DispatchCloseBox(); });
}

}  // namespace

// The desktop under a running game: the work area or the screen changing in mid-bout, and
// figures closed from outside.

#include <string>
#include <vector>

#include "tests/unit/sim_fixture.h"

namespace {

using platform::Form;
using platform::Rect;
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
    sim.screen = testing_support::Screen1024();
    Start();
    Tick();
    ASSERT_EQ(PlaceOf(form1->form2()), (Place{541, 728}));

    sim.screen.width_px = change.width;
    sim.screen.height_px = change.height;
    sim.screen.work_area = change.work_area;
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

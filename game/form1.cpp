/*
 * Sets out each bout and drives it from one timer: a tick follows the desktop, ages the banner,
 * then lets the player, the COM and the judge act in that order. StartBout notes the ground and
 * screen width it placed the windows by, and FollowDesktop moves them when either no longer
 * matches. The form owns the other windows and the menu, whose two callbacks lead back to
 * ShowVersion and EndGame.
 */
#include "game/form1.h"

#include <algorithm>
#include <limits>
#include <string>

#include "game/pictures.h"
#include "platform/runtime.h"
#include "rgn/builtin_assets.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using platform::RGB;
using rgn::RGN_GroundY;
using rgn::RGN_PixelsToTwipsX;
using rgn::RGN_SetTopmost;
using rgn::RGN_Show;

Extent BoutExtent() {
  const auto largest = [](int first, int last) {
    // Width and height are maximised separately, so they may come from different pictures.
    Extent e;
    for (int i = first; i <= last; ++i) {
      e.width = std::max(e.width, rgn::kBuiltinPictures[i].width);
      e.height = std::max(e.height, rgn::kBuiltinPictures[i].height);
    }
    return e;
  };
  // Relies on each fighter's pictures being numbered in one run from stand to wins; a pose
  // numbered outside it would not be measured.
  const Extent player = largest(picture::kPlayerStand, picture::kPlayerWins);
  const Extent com = largest(picture::kComStand, picture::kComWins);
  const Extent mark = largest(picture::kMark, picture::kMark);
  const Extent banner = largest(picture::kBanner, picture::kBanner);
  // How far each edge lies from the centre, on the side it reaches farthest.
  const int half_banner = (banner.width + 1) / 2;
  const int left = std::max({kStartGap, half_banner, kStartGap - player.width});
  // The player and its mark start kStartGap left of the centre, so their reach to the right is
  // their width less the gap; the COM starts right of the centre, so the gap is added.
  const int right = std::max({kStartGap + com.width, kStartGap + kComMarkInset + mark.width,
                              player.width - kStartGap, mark.width - kStartGap, half_banner});
  // Above the ground: the fighter, then the mark or the other fighter and the banner on top.
  const int height = std::max(
      {player.height + mark.height, com.height, player.height + com.height + banner.height});
  // Doubling the longer side keeps the bout's centre in the middle: reaches of 40 and 50 pixels
  // give a width of 100, not 90.
  return {2 * std::max(left, right), height};
}

Form1::Form1()
    : Form("Form1"),
      Picture1(AddControl<platform::PictureBox>("Picture1", 0, 0, 375, 255)),
      Timer1(150, [this] { Timer1_Timer(); }),
      form2_(std::make_unique<Form2>()),
      form3_(std::make_unique<Form3>()),
      form4_(std::make_unique<Form4>()),
      form5_(std::make_unique<Form5>()),
      menu_(std::make_unique<frmMenu>([this] { ShowVersion(); }, [this] { EndGame(); })) {
  Icon = &rgn::kProgramIcon;
}

Form1::~Form1() = default;

void Form1::Form_Load() {
  ReadHighScore();
  StartBout();
  // Enabled only after StartBout, so that the first tick finds the windows sized and placed.
  Timer1.SetEnabled(true);
  State.ComLevel = 0;
  State.WinStreak = 0;
}

void Form1::ReadHighScore() {
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  const double value = platform::RoundHalfEven(platform::Val(rgn::RGN_ReadIni("Data", "HISCORE")));
  // A stored number beyond the 32-bit range is held at its end rather than overflowing.
  constexpr double lowest = std::numeric_limits<int32_t>::min();
  constexpr double highest = std::numeric_limits<int32_t>::max();
  // The limits are applied while the value is still a double, since converting one out of range to
  // int32_t is undefined. A stored 3000000000 becomes 2147483647.
  State.HighScore =
      static_cast<int32_t>(value < lowest ? lowest : (value > highest ? highest : value));
  best_stored_ = State.HighScore;
  menu().hi->Caption = platform::Str(State.HighScore) + "人抜き";
}

void Form1::StartBout() {
  MatchState& s = State;
  const auto P = RGN_PixelsToTwipsX;
  const auto G = RGN_GroundY;  // read afresh each time: the desktop may move it meanwhile
  const float Sw = platform::ScreenWidth();

  s.BannerTicks = 0;
  // Each window gets its picture before it is moved, because the picture sets the Width and Height
  // that the positions below are worked out from.
  RGN_Show(picture::kBanner, form5(), true);
  form5().Show();
  RGN_Show(picture::kPlayerStand, *this, false);
  SetBackColor(RGB(0, 0, 0));
  // The follow of the desktop compares with the ground first read here: should the ground move
  // before the last figure is placed, the next tick puts them all on the new line.
  placed_on_ground_ = G();
  placed_on_width_ = Sw;
  // The two fighters' left edges lie equally far from the centre, 2 * kStartGap pixels apart.
  Move(Sw / 2 - P(kStartGap), placed_on_ground_ - Height());
  RGN_Show(picture::kComStand, form2(), false);
  form2().SetBackColor(RGB(80, 80, 80));
  form2().Move(Sw / 2 + P(kStartGap), G() - form2().Height());
  form2().Show();
  RGN_Show(picture::kMark, form3(), false);
  form3().SetBackColor(RGB(0, 255, 0));
  form3().Move(Left(), G() - Height() - form3().Height());
  RGN_Show(picture::kMark, form4(), false);
  form4().SetBackColor(RGB(255, 0, 0));
  // Raised by the player's height, not the COM's, which puts both marks at one level.
  form4().Move(form2().Left() + P(kComMarkInset), G() - Height() - form4().Height());
  form5().Move((Sw - form5().Width()) / 2, G() - Height() - form2().Height() - form5().Height());
  // 256 looks like a slip for 255; RGB holds it at 255, so the gauge is (80, 255, 80).
  Picture1.FillBox(0, 0, P(20), P(20), RGB(80, 256, 80));
  Picture1.SetVisible(true);
  form2().Picture1.FillBox(0, 0, P(20), P(20), RGB(80, 256, 80));
  form2().Picture1.SetVisible(true);
  RGN_SetTopmost(*this);
  RGN_SetTopmost(form2());
  RGN_SetTopmost(form3());
  RGN_SetTopmost(form4());
  RGN_SetTopmost(form5());
  form3().Hide();
  form4().Hide();
  // The player's damage is not reset here, so its share is painted over the fresh gauge at two
  // pixels a point: 5 points cover 10 of the 20 pixels. The COM's gauge stays plain, to match the
  // zero set next.
  Picture1.FillBox(0, 0, P(20), P(2 * s.PlayerDamage), RGB(256, 0, 0));  // held at 255 too
  s.ComDamage = 0;
  s.PlayerHurt = hurt::kNone;
  s.ComHurt = hurt::kNone;
}

void Form1::FollowDesktop() {
  const float ground = RGN_GroundY();
  const float width = platform::ScreenWidth();
  // The noted values came from these same calls, so an unchanged desktop compares exactly equal
  // and the tick moves nothing here.
  if (ground == placed_on_ground_ && width == placed_on_width_) return;
  const auto inside = [width](const platform::Form& f) {
    // The inner max keeps the upper bound from going below zero when a window is wider than the
    // screen; std::clamp needs its bounds in order.
    return std::clamp(f.Left(), 0.0f, std::max(0.0f, width - f.Width()));
  };
  const float player_left = inside(*this);
  const float com_left = inside(form2());
  const float banner_left = inside(form5());
  Move(player_left, ground - Height());
  form2().Move(com_left, ground - form2().Height());
  // The marks take their x from the fighters, so they are placed after both have moved.
  form3().Move(Left(), ground - Height() - form3().Height());
  form4().Move(form2().Left() + RGN_PixelsToTwipsX(kComMarkInset),
               ground - Height() - form4().Height());
  form5().Move(banner_left, ground - Height() - form2().Height() - form5().Height());
  placed_on_ground_ = ground;
  placed_on_width_ = width;
}

void Form1::TickBanner() {
  if (!form5().Visible()) return;
  State.BannerTicks += 1;
  // StartBout zeroes the count, so the banner goes on the twentieth tick, about 3 seconds at 150
  // ms a tick.
  if (State.BannerTicks == 20) form5().Hide();
}

void Form1::Timer1_Timer() {
  // A tick can wait or show a message box, as a knock-out does; with the timer off, no second tick
  // can start inside it. The next interval runs from the end of this one.
  Timer1.SetEnabled(false);
  FollowDesktop();
  TickBanner();
  TickPlayer();
  TickCom();
  TickJudge();
  Timer1.SetEnabled(true);
}

void Form1::Form_QueryUnload(int&, platform::UnloadMode) {
  rgn::RGN_UnloadOthers(Name());
  platform::EndProcess(0);
}

void Form1::Form_MouseDown(int button, int, float, float) {
  // Holds the match still while the menu is open. Any button stops and restarts the timer, though
  // only the right one opens the menu.
  Timer1.SetEnabled(false);
  if (button == platform::kRightButton) platform::PopupMenu(menu().mpop);
  Timer1.SetEnabled(true);
}

void Form1::ShowVersion() {
  // Destroys the dialog left from an earlier call; the member keeps the new one alive after
  // ShowModal returns.
  version_ = std::make_unique<frm_Version>();
  version_->ShowModal();
}

void Form1::EndGame() {
  Unload();
  platform::EndProcess(0);
}

}  // namespace game

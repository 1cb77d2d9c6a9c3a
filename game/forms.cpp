/*
 * Builds the smaller windows: the close rule the figures share, the COM's gauge, the popup menu's
 * items and the version dialog. Positions and sizes are in twips. The menu holds no game logic of
 * its own; its version and end items call the functions handed to the constructor.
 */
#include "game/forms.h"

#include "platform/runtime.h"
#include "rgn/builtin_assets.h"
#include "rgn/mod_RGN_UserFunction.h"

namespace game {

using platform::RGB;

void Figure::Form_QueryUnload(int& cancel, platform::UnloadMode mode) {
  // Only a close of the CloseBox kind is refused; for the other modes cancel keeps the value it
  // came with.
  if (mode == platform::UnloadMode::CloseBox) cancel = 1;
}

Form2::Form2()
    : Figure("Form2"), Picture1(AddControl<platform::PictureBox>("Picture1", 120, 0, 495, 255)) {}

frmMenu::frmMenu(std::function<void()> on_version, std::function<void()> on_end) : Form("frmMenu") {
  // The items' addresses are kept while more are added, so Add must not move an item it has
  // already returned.
  mHiscore = &mpop.Add("mHiscore", "最高スコア");
  // This caption stands only until Form1 has read the stored streak and writes its own.
  hi = &mHiscore->Add("hi", "0人抜き");
  mpop.Add("sep01", "-");
  mver = &mpop.Add("mver", "バージョン情報", std::move(on_version));
  mpop.Add("sep001", "-");
  mend = &mpop.Add("mend", "終了", std::move(on_end));
}

void frmMenu::Form_QueryUnload(int&, platform::UnloadMode) {
  rgn::RGN_UnloadOthers(Name());
  platform::EndProcess(0);
}

frm_Version::frm_Version() : Form("frm_Version") {
  SetCaption("バージョン情報");
  Border = platform::BorderStyle::FixedDialog;
  ShowInTaskbar = false;
  Icon = &rgn::kProgramIcon;
  SetClientSize(3945, 1125);

  using platform::Alignment;
  using platform::Font;
  auto place = [](platform::Control& c, float left, float top, float width, float height) {
    c.Left = left;
    c.Top = top;
    c.Width = width;
    c.Height = height;
  };
  place(AddControl<platform::Image>("Image1", &rgn::kProgramIcon), 180, 210, 480, 480);
  place(AddControl<platform::Label>("Label3", "Gorotta", Font{"ＭＳ Ｐ明朝", 11.25, true, true},
                                    Alignment::Center),
        765, 180, 2190, 285);
  place(AddControl<platform::Label>("Label2", "Version " GOROTTA_VERSION,
                                    Font{"Times New Roman", 9.75, true, false}, Alignment::Left),
        1515, 525, 1515, 285);
  place(AddControl<platform::CommandButton>("Command1", "OK", true, [this] { Unload(); }), 3075,
        120, 795, 345);
  // White over dark over white: an etched rule, cut by the client area.
  AddControl<platform::Line>("Line1_2", -135, 870, 10330, 870, RGB(255, 255, 255), 1);
  AddControl<platform::Line>("Line1_3", -45, 885, 10330, 885, platform::kWindowTextColor, 2);
  AddControl<platform::Line>("Line1_4", -60, 870, 10330, 870, RGB(255, 255, 255), 1);
  place(AddControl<platform::Label>("Label1", "(c) 2026 the Gorotta team", Font{}, Alignment::Left),
        780, 930, 2775, 225);
}

void frm_Version::Form_Load() {
  // A difference of 11325 twips gives 5662. A window larger than the screen gets a negative
  // position, which is also cut toward zero.
  const auto centre = [](float screen, float size) {
    // A whole number of twips, the remainder dropped.
    const long long half = static_cast<long long>(platform::RoundHalfEven(screen - size)) / 2;
    return static_cast<float>(half);
  };
  Move(centre(platform::ScreenWidth(), Width()), centre(platform::ScreenHeight(), Height()));
}

}  // namespace game
